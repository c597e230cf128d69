# The Windows web view engine, as the library kelvo_webview_engine: the WebView2 engine, from the SDK package
# folder given or restored here by scripts/webview2-sdk.sh (the same cached `dotnet restore` as the test
# command). A program without its web view shows an empty window: only a test build asks for one, with
# KELVO_WITHOUT_WEBVIEW, and gets an engine that makes none.
set(KELVO_WEBVIEW2_SDK "" CACHE PATH "Folder of the restored Microsoft.Web.WebView2 package (empty: restored now)")
option(KELVO_WITHOUT_WEBVIEW "Test builds only: a Windows program without its web view (an empty window)" OFF)
if(NOT KELVO_WEBVIEW2_SDK AND NOT KELVO_WITHOUT_WEBVIEW)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/webview2-sdk.sh
                  OUTPUT_VARIABLE restored OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE restore_status)
  string(REGEX REPLACE ".*\n" "" restored "${restored}")
  if(NOT restore_status EQUAL 0 OR NOT restored)
    message(FATAL_ERROR "The Windows program needs the WebView2 SDK, and scripts/webview2-sdk.sh could not restore it "
                        "(it needs the .NET SDK: dotnet). Give -DKELVO_WEBVIEW2_SDK=<package folder>, or "
                        "-DKELVO_WITHOUT_WEBVIEW=ON for a test build whose window stays empty.")
  endif()
  set(KELVO_WEBVIEW2_SDK "${restored}" CACHE PATH "Folder of the restored Microsoft.Web.WebView2 package (empty: restored now)" FORCE)
endif()

set(win32 ${PROJECT_SOURCE_DIR}/src/shell/win32)

# The runtime detection and the engine that makes none, for programs built to run without a runtime.
add_library(kelvo_webview_unavailable OBJECT ${win32}/webview_engine_unavailable.cpp)
target_link_libraries(kelvo_webview_unavailable PRIVATE kelvo_shell)
kelvo_warnings(kelvo_webview_unavailable)

add_library(kelvo_webview_engine STATIC ${win32}/webview2_runtime.cpp)
target_link_libraries(kelvo_webview_engine PUBLIC kelvo_shell comctl32 shell32 advapi32)
kelvo_warnings(kelvo_webview_engine)

if(KELVO_WITHOUT_WEBVIEW)
  message(WARNING "KELVO_WITHOUT_WEBVIEW: the Windows program is built without its web view and its window stays "
                  "empty. Its installers are refused (scripts/make-installer.sh).")
  target_sources(kelvo_webview_engine PRIVATE ${win32}/webview_engine_unavailable.cpp)
  unset(KELVO_WEBVIEW2_LOADER CACHE)
  function(kelvo_ship_webview2_loader target)
  endfunction()
  return()
endif()

set(header ${KELVO_WEBVIEW2_SDK}/build/native/include/WebView2.h)
set(KELVO_WEBVIEW2_LOADER ${KELVO_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll CACHE INTERNAL "")
foreach(file ${header} ${KELVO_WEBVIEW2_LOADER} ${KELVO_WEBVIEW2_SDK}/build/native/include/WebView2EnvironmentOptions.h)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "KELVO_WEBVIEW2_SDK=${KELVO_WEBVIEW2_SDK} is not a WebView2 SDK package folder: ${file} is missing")
  endif()
endforeach()
message(STATUS "WebView2 SDK: ${KELVO_WEBVIEW2_SDK}")

# The runtime version this SDK targets, read from the SDK's options header: that header needs a COM
# template library this toolchain does not have, so the engine implements the options itself.
file(STRINGS ${KELVO_WEBVIEW2_SDK}/build/native/include/WebView2EnvironmentOptions.h target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "L\"[0-9.]+\"" target_version "${target_line}")
if(NOT target_version)
  message(FATAL_ERROR "cannot read the target runtime version from the WebView2 SDK's WebView2EnvironmentOptions.h")
endif()

# The SDK includes "EventToken.h"; the toolchain's header is eventtoken.h, and this file system cares.
set(compat ${CMAKE_BINARY_DIR}/webview2-compat)
file(CONFIGURE OUTPUT ${compat}/EventToken.h CONTENT "#include <eventtoken.h>\n")

kelvo_embed_text(${CMAKE_CURRENT_BINARY_DIR}/webview2_relay_js.cpp webview2_relay_js ${win32}/webview2_relay.js)
target_sources(kelvo_webview_engine PRIVATE ${win32}/webview2_engine.cpp ${win32}/webview2_loader.cpp ${win32}/webview2_message.cpp ${win32}/webview2_browser_controls.cpp
                                            ${win32}/webview2_options.cpp
                                            ${CMAKE_CURRENT_BINARY_DIR}/webview2_relay_js.cpp)
target_include_directories(kelvo_webview_engine SYSTEM PUBLIC ${KELVO_WEBVIEW2_SDK}/build/native/include ${compat})
set_source_files_properties(${win32}/webview2_options.cpp PROPERTIES
                            COMPILE_DEFINITIONS "KELVO_WEBVIEW2_TARGET_VERSION=${target_version}")
target_link_libraries(kelvo_webview_engine PUBLIC shlwapi ole32)

# The loader library goes beside every program that has the engine: it is loaded from there alone.
function(kelvo_ship_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELVO_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:${target}>)
endfunction()
