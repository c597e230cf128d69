/*
 * Collects the http(s) origins of visited documents whose sites keep no data, and stores them as a
 * text file with one origin per line. note adds an origin while the program runs,
 * write_foreign_origins saves the list, and read_foreign_origins loads it again through parse.
 * Both ways in go through origin_of, so the list holds normalised, distinct origins, bounded in
 * number and length.
 */
#include "shell/foreign_origins.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "net/url.hpp"

namespace kelvo::shell {

namespace {

// An http(s) origin as net::Url serialises it, in characters that need no escaping in JSON.
std::optional<std::string> origin_of(std::string_view address) {
  auto url = net::Url::parse(address);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
  std::string origin = url->origin();
  if (origin.empty() || origin.size() > foreign_origin_length) return std::nullopt;
  const bool plain = std::ranges::all_of(origin, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '/' || c == '[' || c == ']';
  });
  if (!plain) return std::nullopt;
  return origin;
}

// Room for a full list with two line-end bytes per origin: 64 × (256 + 2) = 16512 bytes. What lies
// beyond is not read.
constexpr std::size_t file_bytes = foreign_origins_kept * (foreign_origin_length + 2);

}  // namespace

ForeignOrigins ForeignOrigins::parse(std::string_view text) {
  ForeignOrigins read;
  while (!text.empty() && read.origins_.size() < foreign_origins_kept) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without '\n' has end equal to the text's size; the min keeps the removal from
    // running past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > foreign_origin_length) continue;
    // Only a line that is already its own origin: anything else was not written by the shell.
    if (auto origin = origin_of(line); origin && *origin == line &&
                                       std::ranges::find(read.origins_, *origin) == read.origins_.end()) {
      read.origins_.push_back(std::move(*origin));
    }
  }
  return read;
}

bool ForeignOrigins::note(std::string_view address, const std::function<bool(std::string_view site)>& keeps_site_data) {
  // A full list is tested before any parsing, so further addresses cost nothing.
  if (!keeps_site_data || origins_.size() >= foreign_origins_kept) return false;
  auto origin = origin_of(address);
  if (!origin || std::ranges::find(origins_, *origin) != origins_.end()) return false;
  // The address parsed in origin_of just above, so this second parse holds a value.
  if (keeps_site_data(net::Url::parse(address)->hostname())) return false;
  origins_.push_back(std::move(*origin));
  return true;
}

std::string ForeignOrigins::text() const {
  std::string text;
  for (const auto& origin : origins_) text += origin + '\n';
  return text;
}

std::string origin_clearing_parameters(std::string_view origin) {
  // Joined without escaping, which relies on the origin having passed the character test in
  // origin_of.
  return R"({"origin":")" + std::string(origin) + R"(","storageTypes":"all"})";
}

ForeignOrigins read_foreign_origins(const std::filesystem::path& profile_folder) {
  std::ifstream in(profile_folder / foreign_origins_file_name, std::ios::binary);
  if (!in) return {};
  std::string text(file_bytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early; gcount tells how much of the text is real.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ForeignOrigins::parse(text);
}

bool write_foreign_origins(const std::filesystem::path& profile_folder, const ForeignOrigins& origins) {
  const auto file = profile_folder / foreign_origins_file_name;
  std::error_code error;
  if (origins.origins().empty()) {
    // Removing a file that does not exist sets no error, so an empty list with no file counts as
    // written.
    std::filesystem::remove(file, error);
    return !error;
  }
  auto beside = file;
  beside += ".new";
  {
    // The inner block closes the stream before the rename, and a failed write returns with the old
    // file still in place.
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    const std::string text = origins.text();
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) return false;
  }
  std::filesystem::rename(beside, file, error);
  return !error;
}

}  // namespace kelvo::shell
