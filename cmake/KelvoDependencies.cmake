# Every third-party library the program uses, found once for both platforms.
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
  # Package lookups are cached with the paths they found. When the dependency prefix is another one (its
  # inputs or flags changed), what was found in the old one is looked up again, or the programs would
  # still link the old prefix's libraries.
  set(looked_up "${KELVO_WINDOWS_DEPS_LOOKED_UP}")
  if(NOT DEFINED CACHE{KELVO_WINDOWS_DEPS_LOOKED_UP} AND DEFINED CACHE{CURL_DIR})
    # A configuration older than this record: curl's package folder is <prefix>/lib/cmake/CURL.
    cmake_path(GET CURL_DIR PARENT_PATH looked_up)
    cmake_path(GET looked_up PARENT_PATH looked_up)
    cmake_path(GET looked_up PARENT_PATH looked_up)
  endif()
  if(looked_up AND NOT looked_up STREQUAL KELVO_WINDOWS_DEPS)
    get_property(cached DIRECTORY PROPERTY CACHE_VARIABLES)
    foreach(variable IN LISTS cached)
      get_property(value CACHE ${variable} PROPERTY VALUE)
      string(FIND "${value}" "${looked_up}" at)
      if(NOT variable STREQUAL "KELVO_WINDOWS_DEPS" AND (at GREATER -1 OR variable MATCHES "^__pkg_config_checked_"))
        unset(${variable} CACHE)
      endif()
    endforeach()
  endif()
  set(KELVO_WINDOWS_DEPS_LOOKED_UP "${KELVO_WINDOWS_DEPS}" CACHE INTERNAL "The prefix the package lookups found")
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
