#include "updater/zip_extract.hpp"

#include <zip.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_stream.hpp"
#include "platform/path_utf8.hpp"

namespace kelvo::updater {
namespace {

struct ArchiveCloser {
  // Discarding closes the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

std::unexpected<UpdaterError> invalid(std::string_view reason) {
  return updater_fail(UpdaterErrorKind::Archive, "invalid Zip archive: " + std::string(reason));
}

std::unexpected<UpdaterError> io_failure() { return updater_fail(UpdaterErrorKind::Archive, "i/o error"); }

// libzip's own reason, sorted into what the archive uses but we cannot read and what is broken.
std::unexpected<UpdaterError> reader_failure(zip_error_t* error) {
  // Copied into a string because the text belongs to the error object, which extract_zip may
  // finish right afterwards.
  const std::string reason = zip_error_strerror(error);
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return updater_fail(UpdaterErrorKind::Archive, "unsupported Zip archive: " + reason);
    default:
      return invalid(reason);
  }
}

// Unix file types in the high half of the external attributes.
constexpr std::uint32_t type_mask = 0170000;
constexpr std::uint32_t type_link = 0120000;
constexpr std::uint32_t type_file = 0100000;
constexpr std::uint32_t type_folder = 0040000;

// One vetted entry: its position in the archive, and its path below the target folder, which is
// empty when the entry stands for that folder itself.
struct Entry {
  zip_uint64_t index;
  std::filesystem::path relative;
  bool folder;
};

// Writes nothing itself, so a refusal of the last entry still leaves the disk untouched.
UpdaterResult<std::vector<Entry>> checked_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (raw_name == nullptr) return reader_failure(zip_get_error(archive));
    const std::string_view name = raw_name;
    auto relative = entry_relative_path(name);
    if (!relative) return invalid(relative.error().message);

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
      return reader_failure(zip_get_error(archive));
    }
    const bool unix_mode = system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X;
    // The upper 16 bits hold the Unix mode: attributes 0x81A40000 give 0100644 in octal, and the
    // mask leaves 0100000, a regular file. For other systems the type stays 0, meaning unknown.
    const std::uint32_t type = unix_mode ? (attributes >> 16) & type_mask : 0;
    if (type == type_link) return invalid("entry " + std::string(name) + " is a symbolic link");
    if (type != 0 && type != type_file && type != type_folder) {
      return invalid("entry " + std::string(name) + " is not a file or folder");
    }
    // Either a trailing separator or the Unix type makes a folder, as archives without Unix modes
    // have just the name to go by.
    const bool folder = name.ends_with('/') || name.ends_with('\\') || type == type_folder;
    // A name such as "." reduces to an empty path, which is fine for a folder but gives a file
    // nothing to be written to.
    if (relative->empty() && !folder) return invalid("entry " + std::string(name) + " has no file name");
    entries.push_back(Entry{index, std::move(*relative), folder});
  }
  return entries;
}

UpdaterResult<void> write_entry(zip_t* archive, const Entry& entry, const std::filesystem::path& target) {
  EntryPtr file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return reader_failure(zip_get_error(archive));
  platform::FileStream out = platform::open_file_stream(target, platform::FileStreamMode::Replace);
  if (!out) return io_failure();
  std::vector<char> buffer(1 << 16);
  for (;;) {
    // Reading to the end also checks the entry's CRC.
    const zip_int64_t count = zip_fread(file.get(), buffer.data(), buffer.size());
    if (count < 0) return reader_failure(zip_file_get_error(file.get()));
    if (count == 0) break;
    const auto size = static_cast<std::size_t>(count);
    if (std::fwrite(buffer.data(), 1, size, out.get()) != size) return io_failure();
  }
  if (std::fclose(out.release()) != 0) return io_failure();
  return {};
}

// Also true for an empty part, so the caller must skip empty parts before asking.
bool only_dots_and_blanks(std::string_view part) {
  return part.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

Result<std::filesystem::path> entry_relative_path(std::string_view name) {
  const std::string quoted = "entry " + std::string(name);
  if (name.empty()) return fail("entry with an empty name");
  if (name.front() == '/' || name.front() == '\\') return fail(quoted + " has an absolute path");
  // A colon names a drive ("C:") or a Windows file stream; neither belongs in an update's folder.
  if (name.find(':') != std::string_view::npos) return fail(quoted + " names a drive or stream");
  std::string relative;
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    // Windows drops trailing dots and blanks from a name, so "..." and ". ." would mean "..".
    if (only_dots_and_blanks(part)) return fail(quoted + " leaves the extraction folder");
    if (!relative.empty()) relative.push_back('/');
    relative.append(part);
  }
  return platform::utf8_path(relative).make_preferred();
}

UpdaterResult<void> extract_zip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it stays the caller's and must live until the
  // archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    auto failure = reader_failure(&error);
    zip_error_fini(&error);
    return failure;
  }
  ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // libzip takes over the source only when opening succeeds, so after a failure it has to be
    // freed here. On success the archive owns it, and freeing it again would be an error.
    zip_source_free(source);
    auto failure = reader_failure(&error);
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);

  const auto entries = checked_entries(archive.get());
  if (!entries) return error_of(entries);
  for (const Entry& entry : *entries) {
    // An empty relative path means the target folder itself.
    const std::filesystem::path target = entry.relative.empty() ? folder : folder / entry.relative;
    std::error_code failure;
    // Parents are created for files too, because an archive need not list its folders, or may list
    // them after their contents. A folder that already exists is no error.
    std::filesystem::create_directories(entry.folder ? target : target.parent_path(), failure);
    if (failure) return io_failure();
    if (entry.folder) continue;
    if (auto written = write_entry(archive.get(), entry, target); !written) return written;
  }
  return {};
}

}  // namespace kelvo::updater
