#pragma once

#include <filesystem>
#include <vector>

namespace kelvo::shell {

// What lasts one run only and could answer for the page (service workers, stored responses) is kept by the
// engine in a folder of the run's own inside the profile. No later run opens it, so nothing that an earlier
// run stored can serve the page, and the first navigation waits for no clearing.
[[nodiscard]] std::filesystem::path runs_folder(const std::filesystem::path& profile);

// A new folder name under runs_folder, drawn at random so that no two runs share one.
[[nodiscard]] std::filesystem::path new_run_folder(const std::filesystem::path& profile);

// Removes, on a thread of its own, every run's folder under the profile but `current`, and `also` (where
// earlier versions kept those kinds). Only one shell runs per profile, so nothing uses them any more; a run
// that ends meanwhile leaves the rest to the next.
void remove_earlier_runs(const std::filesystem::path& profile, const std::filesystem::path& current,
                         std::vector<std::filesystem::path> also);

// The same, done here: what remove_earlier_runs runs on its thread.
void remove_earlier_runs_now(const std::filesystem::path& profile, const std::filesystem::path& current,
                             const std::vector<std::filesystem::path>& also) noexcept;

// What other sites stored in the profile, which the engine cannot keep apart by run, is cleared at the end
// of a run. A profile so left carries a mark
// until the next start takes it: that start has nothing to clear before its first navigation. A run that
// does not end so (killed, a crash, the system ending it) leaves none, and the next start clears first.
inline constexpr char clean_end_mark[] = "left-clear";

// Whether the profile carries the mark; takes it away, so that it tells only about the run that left it.
// False when it cannot be taken away either.
[[nodiscard]] bool take_clean_end_mark(const std::filesystem::path& profile) noexcept;

// Marks the profile as left clear; when the mark cannot be written, the next start clears as after a crash.
void leave_clean_end_mark(const std::filesystem::path& profile) noexcept;

}  // namespace kelvo::shell
