# Every third-party library the program uses, found once for both platforms.
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
  set(KELVO_PLATFORM win32)
  enable_language(RC)
  add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
else()
  set(KELVO_PLATFORM posix)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
endif()
