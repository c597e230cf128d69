#include "shell/builtin/path_rules.hpp"

#include <algorithm>
#include <vector>

namespace kelvo::shell {
namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The part of a Windows path before its folders: "C:", "C:\", "\", or a share "\\server\share".
struct WindowsRoot {
  std::string device;        // "C:" or "\\server\share" (separators made "\"); empty when none
  bool absolute = false;     // rooted: starts with a separator, or a drive followed by one
  std::size_t end = 0;       // where the folders begin
  bool share_only = false;   // the whole path is a share name without anything after it
};

// Whether "\\.\" and "\\?\" open the system's device namespace rather than a share named "." or "?".
enum class DeviceNamespace { Recognised, AsShare };

WindowsRoot parse_windows_root(std::string_view path, DeviceNamespace devices = DeviceNamespace::Recognised) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  WindowsRoot root;
  const std::size_t length = path.size();
  if (length == 0) return root;
  if (separator(path[0])) {
    root.absolute = true;
    root.end = 1;
    if (devices == DeviceNamespace::Recognised && length > 4 && separator(path[1]) &&
        (path[2] == '.' || path[2] == '?') && separator(path[3]) &&
        path.find_first_not_of("/\\", 4) != std::string_view::npos) {
      root.device = std::string("\\\\") + path[2];
      root.end = 4;
    } else if (length > 1 && separator(path[1])) {
      // "\\server\share[\...]": a share needs both names.
      std::size_t j = 2;
      std::size_t last = j;
      while (j < length && !separator(path[j])) ++j;
      if (j < length && j != last) {
        const std::string_view server = path.substr(last, j - last);
        last = j;
        while (j < length && separator(path[j])) ++j;
        if (j < length && j != last) {
          last = j;
          while (j < length && !separator(path[j])) ++j;
          const std::string_view share = path.substr(last, j - last);
          root.device = "\\\\" + std::string(server) + "\\" + std::string(share);
          root.end = j;
          root.share_only = j == length;
        }
      }
    }
  } else if (starts_with_drive(path)) {
    root.device = std::string(path.substr(0, 2));
    root.end = 2;
    if (length > 2 && separator(path[2])) {
      root.absolute = true;
      root.end = 3;
    }
  }
  return root;
}

}  // namespace

std::string PathRules::collapse(std::string_view path, bool allow_above_root) const {
  std::vector<std::string_view> segments;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view segment = path.substr(begin, end - begin);
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (allow_above_root) {
        segments.push_back(segment);
      }
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    begin = end + 1;
  }
  std::string result;
  for (const auto segment : segments) {
    if (!result.empty()) result.push_back(separator());
    result.append(segment);
  }
  return result;
}

std::string PathRules::normalize(std::string_view path) const {
  if (path.empty()) return ".";
  const bool trailing = is_separator(path.back());
  if (style_ == PathStyle::Posix) {
    const bool absolute = path.front() == '/';
    std::string tail = collapse(path, !absolute);
    if (tail.empty() && !absolute) tail = ".";
    if (!tail.empty() && trailing) tail.push_back('/');
    return absolute ? "/" + tail : tail;
  }

  if (path.size() == 1) return is_separator(path[0]) ? "\\" : std::string(path);
  const WindowsRoot root = parse_windows_root(path);
  if (root.share_only) return root.device + "\\";
  std::string tail = root.end < path.size() ? collapse(path.substr(root.end), !root.absolute) : std::string();
  if (tail.empty() && !root.absolute) tail = ".";
  if (!tail.empty() && trailing) tail.push_back('\\');
  if (!root.absolute && root.device.empty() && path.find(':') != std::string_view::npos) {
    // Collapsing must not turn a relative path into one Windows reads as drive-qualified ("x/../c:d")
    // or as naming a stream ("a:/b").
    if (starts_with_drive(tail)) return ".\\" + tail;
    for (auto colon = path.find(':'); colon != std::string_view::npos; colon = path.find(':', colon + 1)) {
      if (colon + 1 == path.size() || is_separator(path[colon + 1])) return ".\\" + tail;
    }
  }
  if (root.device.empty()) return root.absolute ? "\\" + tail : tail;
  return root.absolute ? root.device + "\\" + tail : root.device + tail;
}

std::string PathRules::join(std::span<const std::string> parts) const {
  std::string joined;
  std::string_view first;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (joined.empty()) {
      first = part;
      joined = part;
    } else {
      joined.push_back(separator());
      joined.append(part);
    }
  }
  if (joined.empty()) return ".";
  if (style_ == PathStyle::Windows) {
    // Only a first part that itself names a share may start the result with two separators: joining
    // "\" and "\server" must not make a share of it.
    std::size_t leading = 0;
    bool names_share = false;
    if (is_separator(first[0])) {
      ++leading;
      if (first.size() > 1 && is_separator(first[1])) {
        ++leading;
        if (first.size() > 2) {
          if (is_separator(first[2])) {
            ++leading;
          } else {
            names_share = true;
          }
        }
      }
    }
    if (!names_share) {
      while (leading < joined.size() && is_separator(joined[leading])) ++leading;
      if (leading >= 2) joined = "\\" + joined.substr(leading);
    }
  }
  return normalize(joined);
}

std::string PathRules::resolve(std::span<const std::string> parts, std::string_view current_folder) const {
  if (style_ == PathStyle::Posix) {
    std::string tail;
    bool absolute = false;
    for (std::size_t i = parts.size() + 1; i-- > 0 && !absolute;) {
      const std::string_view part = i > 0 ? std::string_view(parts[i - 1]) : current_folder;
      if (part.empty()) continue;
      tail = std::string(part) + "/" + tail;
      absolute = part.front() == '/';
    }
    tail = collapse(tail, !absolute);
    if (absolute) return "/" + tail;
    return tail.empty() ? "." : tail;
  }

  std::string device;
  std::string tail;
  bool absolute = false;
  for (std::size_t i = parts.size() + 1; i-- > 0;) {
    std::string fallback;
    std::string_view part;
    if (i > 0) {
      part = parts[i - 1];
      if (part.empty()) continue;
    } else {
      part = current_folder;
      // A drive-relative path on another drive than the current folder's resolves against that drive's root.
      if (!device.empty() && !(starts_with_drive(current_folder) &&
                               lower_ascii(current_folder.substr(0, 2)) == lower_ascii(device))) {
        fallback = device + "\\";
        part = fallback;
      }
    }
    const WindowsRoot root = parse_windows_root(part);
    if (!root.device.empty()) {
      if (device.empty()) {
        device = root.device;
      } else if (lower_ascii(root.device) != lower_ascii(device)) {
        continue;  // a path on another drive does not apply
      }
    }
    if (absolute) {
      if (!device.empty()) break;
    } else {
      tail = std::string(part.substr(root.end)) + "\\" + tail;
      absolute = root.absolute;
      if (absolute && !device.empty()) break;
    }
  }
  tail = collapse(tail, !absolute);
  if (absolute) return device + "\\" + tail;
  const std::string relative = device + tail;
  return relative.empty() ? "." : relative;
}

bool PathRules::is_absolute(std::string_view path) const {
  if (path.empty()) return false;
  if (is_separator(path[0])) return true;
  return style_ == PathStyle::Windows && starts_with_drive(path) && path.size() > 2 && is_separator(path[2]);
}

std::string PathRules::dirname(std::string_view path) const {
  if (path.empty()) return ".";
  // `root_end` is where the root ends (npos: no root); `offset` the first character that may separate
  // the last segment.
  std::size_t root_end = std::string_view::npos;
  std::size_t offset = 0;
  if (style_ == PathStyle::Posix) {
    if (path[0] == '/') root_end = offset = 1;
  } else {
    if (path.size() == 1) return is_separator(path[0]) ? std::string(path) : ".";
    if (is_separator(path[0])) {
      root_end = offset = 1;
      const WindowsRoot root = parse_windows_root(path, DeviceNamespace::AsShare);
      if (root.share_only) return std::string(path);
      if (!root.device.empty()) root_end = offset = root.end + 1;
    } else if (starts_with_drive(path)) {
      root_end = offset = path.size() > 2 && is_separator(path[2]) ? 3 : 2;
    }
  }
  std::size_t end = std::string_view::npos;
  bool in_trailing_separators = true;
  for (std::size_t i = path.size(); i-- > std::max<std::size_t>(offset, 1);) {
    if (is_separator(path[i])) {
      if (!in_trailing_separators) {
        end = i;
        break;
      }
    } else {
      in_trailing_separators = false;
    }
  }
  if (end == std::string_view::npos) {
    if (root_end == std::string_view::npos) return ".";
    end = root_end;
  } else if (style_ == PathStyle::Posix && root_end == 1 && end == 1) {
    return "//";  // "//a": a posix path may start with two separators, and its folder keeps them
  }
  return std::string(path.substr(0, end));
}

std::size_t PathRules::last_segment_start(std::string_view path) const {
  // A drive ("C:") is never part of a name.
  return style_ == PathStyle::Windows && starts_with_drive(path) ? 2 : 0;
}

std::string PathRules::basename(std::string_view path, std::string_view suffix) const {
  std::size_t end = path.size();
  const std::size_t floor = last_segment_start(path);
  while (end > floor && is_separator(path[end - 1])) --end;
  std::size_t begin = end;
  while (begin > floor && !is_separator(path[begin - 1])) --begin;
  std::string name(path.substr(begin, end - begin));
  if (!suffix.empty() && name.size() >= suffix.size() && name.ends_with(suffix)) {
    // A name that is the suffix itself stays unless the whole path is the suffix.
    if (name.size() > suffix.size()) return name.substr(0, name.size() - suffix.size());
    if (suffix == path) return "";
  }
  return name;
}

std::string PathRules::extname(std::string_view path) const {
  const std::string name = basename(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  if (name == "..") return "";
  return name.substr(dot);
}

}  // namespace kelvo::shell
