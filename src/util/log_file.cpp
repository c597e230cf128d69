#include "util/log_file.hpp"

#include <memory>
#include <system_error>

namespace kelvo::util {

std::FILE* LogFile::open_for_appending(const std::filesystem::path& path) {
  return std::fopen(path.string().c_str(), "ab");
}

Result<std::unique_ptr<LogFile>> LogFile::open(std::filesystem::path path, std::uintmax_t max_bytes, Opener opener) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::unique_ptr<LogFile> file(new LogFile(std::move(path), max_bytes, opener));
  if (!file->reopen()) return fail("cannot open the log file " + file->path_.string());
  return file;
}

std::filesystem::path LogFile::rotated_path() const {
  std::filesystem::path rotated = path_;
  rotated += ".1";
  return rotated;
}

LogFile::~LogFile() { close(); }

void LogFile::close() {
  if (out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
}

bool LogFile::reopen() {
  close();
  out_ = opener_(path_);
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : size;
  return out_ != nullptr;
}

// Windows cannot rename onto an existing file, so the old rotated file goes first everywhere.
void LogFile::rotate() {
  close();
  std::error_code error;
  std::filesystem::remove(rotated_path(), error);
  std::filesystem::rename(path_, rotated_path(), error);
  if (error) std::filesystem::resize_file(path_, 0, error);  // keeps the cap even when renaming fails
  reopen();
}

void LogFile::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (line.size() >= max_bytes_) line = line.substr(0, max_bytes_ > 0 ? max_bytes_ - 1 : 0);
  const std::uintmax_t record = line.size() + 1;
  if (size_ > 0 && size_ + record > max_bytes_) rotate();
  if (out_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
  size_ += record;
}

}  // namespace kelvo::util
