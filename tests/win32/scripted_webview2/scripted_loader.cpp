#include "scripted_loader.hpp"

#include "scripted_runtime.hpp"

namespace kelvo::scripted_webview2 {

shell::WebView2Loader scripted_loader() {
  shell::WebView2Loader loader;
  // The runtime's translation unit sees the SDK's C interfaces, this one its C++ ones: the addresses cross
  // untyped and get the SDK's signatures back here.
  loader.create_environment =
      reinterpret_cast<decltype(loader.create_environment)>(ScriptedRuntime::create_environment_entry());
  loader.available_browser_version =
      reinterpret_cast<decltype(loader.available_browser_version)>(ScriptedRuntime::browser_version_entry());
  return loader;
}

}  // namespace kelvo::scripted_webview2
