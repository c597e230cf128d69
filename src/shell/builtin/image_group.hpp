#pragma once

#include <cstdint>

namespace kelvo::shell {

class BackgroundTasks;
class UiThread;
template <class Uses>
struct CallWith;
template <class Call>
class CommandTable;

// What the group uses of the application: images are read and decoded off the UI thread.
struct ImageGroupUses {
  UiThread& ui;
  BackgroundTasks& tasks;
};

// `from_path` reads regular files of at most this size (16 MiB) and nothing else.
inline constexpr std::uint64_t image_file_limit = 16 * 1024 * 1024;

// `plugin:image|…`: images the page makes from RGBA pixels, encoded bytes or a file, and reads back.
[[nodiscard]] const CommandTable<CallWith<ImageGroupUses>>& image_commands();

}  // namespace kelvo::shell
