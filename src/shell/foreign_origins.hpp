#pragma once

// The origins of other sites whose documents the web view loaded, where the engine can clear stored data
// only one origin at a time and lists none itself. They are kept in a small file in the profile folder so
// that a run that never reached its exit has them cleared by the next one.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell {

inline constexpr std::size_t foreign_origins_kept = 64;        // past these, new origins are not remembered
inline constexpr std::size_t foreign_origin_length = 256;      // a longer line is no origin of ours
inline constexpr std::string_view foreign_origins_file_name = "kelvo-foreign-origins";

class ForeignOrigins {
 public:
  // The origins in a file's text, one per line; what is not an http(s) origin as the shell writes it is
  // skipped, and no more than the bound are read.
  [[nodiscard]] static ForeignOrigins parse(std::string_view text);

  // Remembers the origin of a document at `address` when it is an http(s) address whose site
  // `keeps_site_data` does not keep. True when the origin is new (the file should be written again).
  bool note(std::string_view address, const std::function<bool(std::string_view site)>& keeps_site_data);

  [[nodiscard]] const std::vector<std::string>& origins() const { return origins_; }
  [[nodiscard]] std::string text() const;
  void forget() { origins_.clear(); }

 private:
  std::vector<std::string> origins_;
};

// The parameters of the engine's clearing of every kind of stored data of one origin, as JSON.
[[nodiscard]] std::string origin_clearing_parameters(std::string_view origin);

// The file in a profile folder, read bounded (a missing or unreadable file holds none).
[[nodiscard]] ForeignOrigins read_foreign_origins(const std::filesystem::path& profile_folder);
// Written whole beside and then renamed over, so that a killed run leaves the old list or the new one;
// none left when there are none. False when it could not be written.
bool write_foreign_origins(const std::filesystem::path& profile_folder, const ForeignOrigins& origins);

}  // namespace kelvo::shell
