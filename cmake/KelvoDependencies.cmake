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
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()

# Update signatures (Ed25519, BLAKE2b-512) and update archives; on Windows the static builds of the prefix.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
if(WIN32)
  find_package(libzip CONFIG REQUIRED)
  set(KELVO_LIBZIP libzip::zip)
else()
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  set(KELVO_LIBZIP PkgConfig::LIBZIP)
endif()

# HTTP client: the system's libcurl (OpenSSL) on Linux, the prefix's static one (Schannel) on Windows.
if(WIN32)
  find_package(CURL CONFIG REQUIRED)
else()
  find_package(CURL REQUIRED)
endif()
