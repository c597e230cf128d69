# Warnings for our own targets only; third-party headers come in as system includes. Our presets and CI
# make them errors; a build type or compiler we do not test still builds, and shows them.
option(KELVO_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's own code as errors" OFF)

function(kelvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align)
  if(KELVO_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
