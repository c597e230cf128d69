#pragma once

namespace kelvo::platform {

// How this platform writes paths: "/" alone, or drives, shares and "\" beside "/".
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::Windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::Posix;
#endif

}  // namespace kelvo::platform
