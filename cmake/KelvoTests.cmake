include(GoogleTest)
find_program(KELVO_HOST_SH sh PATHS /bin /usr/bin NO_DEFAULT_PATH REQUIRED)

# Registers a GoogleTest program with CTest under `name`. On Linux every test case is an entry of its own,
# `<name>.<Suite>.<Case>`, so `ctest --preset release -R Gate` runs the gate's cases alone; under Wine the
# program stays one entry, since each case would pay a Wine start (pick cases there with GTEST_FILTER).
# WITH_PEERS runs the program (and, on Linux, each case) beside the loopback peers of run-with-peers.sh.
function(kelvo_add_gtest name target)
  cmake_parse_arguments(ARG "WITH_PEERS" "LABEL;TIMEOUT" "" ${ARGN})
  set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(properties TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABEL})
  if(ARG_WITH_PEERS)
    set(launcher ${KELVO_HOST_SH} ${PROJECT_SOURCE_DIR}/tests/integration/run-with-peers.sh ${launcher})
    # These cases serve pages and packages on fixed loopback ports: `ctest -j` runs them one at a time.
    list(APPEND properties RESOURCE_LOCK loopback_ports)
  endif()
  if(WIN32)
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${target}>)
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    # CMake's discovery starts the listing and every case through this property (3.25 has no other launcher).
    if(launcher)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    gtest_discover_tests(${target} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ${properties})
  endif()
endfunction()
