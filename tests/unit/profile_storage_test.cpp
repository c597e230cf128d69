// The start-up check of the places the shell writes, on real files: which profile stores are damaged, the
// dated names they are moved aside to (nothing is deleted), the records logged and the notice told once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "read_file.hpp"
#include "shell/damaged_store.hpp"
#include "shell/main_window.hpp"
#include "shell/profile_stores.hpp"
#include "shell/sqlite_header.hpp"
#include "shell/storage_check.hpp"
#include "platform/temp_folder.hpp"
#include "test_folder.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using kelvo::testing::read_file;
using kelvo::testing::TestFolder;
using kelvo::testing::write_test_file;
using platform::WebEngine;

// 2027-01-05T10:15:30Z
const std::chrono::system_clock::time_point storage_test_now =
    std::chrono::sys_days{std::chrono::year{2027} / 1 / 5} + std::chrono::hours{10} + std::chrono::minutes{15} +
    std::chrono::seconds{30};

// A database file of `pages` pages as the format lays out its header.
std::string database_bytes(std::size_t pages, unsigned page_size = 4096) {
  // Starts from zeroed pages and fills in only the header fields set below; the rest of the file
  // stays zero. The result passes the header check but holds no usable tables.
  std::string bytes(pages * page_size, '\0');
  // Sixteen bytes, so that the terminating zero, which belongs to the signature, is copied too.
  std::memcpy(bytes.data(), "SQLite format 3\0", 16);
  // The page size has two bytes in the header, and 65536 does not fit, so the format stores it as
  // 1.
  const unsigned stored = page_size == 65536 ? 1 : page_size;
  // The high byte comes first: 4096 is stored as 0x10 0x00.
  bytes[16] = static_cast<char>(stored >> 8);
  bytes[17] = static_cast<char>(stored & 0xFF);
  bytes[18] = bytes[19] = 1;
  // The write and read versions of the file format; 1 stands for the rollback journal.
  bytes[21] = 64;
  bytes[22] = bytes[23] = 32;
  return bytes;
}

std::optional<std::string> fault_of(const std::string& bytes) {
  // Passes at most the header's length of bytes, but the full size of the file separately. The
  // check can thus compare the size with the page size without reading the whole file. For input
  // shorter than a header the span shrinks with it.
  return sqlite_header_fault(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min(bytes.size(), sqlite_header_size)),
      bytes.size());
}

// Every record logged while it lives.
struct StorageLog {
  std::vector<std::string> records;
  StorageLog() {
    // The sink is shared by the whole process and captures `this`. The object must therefore stay
    // where it was built, and two of them must not overlap, because the destructor clears the sink
    // whoever set it.
    util::set_log_sink([this](util::LogLevel level, std::string_view target, std::string_view text) {
      // Joins level, target and text as `error kelvo::storage: ...`, the form the expected records
      // below are written in.
      records.push_back(std::string(util::log_level_name(level)) + " " + std::string(target) + ": " + std::string(text));
    });
  }
  ~StorageLog() { util::set_log_sink({}); }
};

// Lists regular files only, relative to the folder and with forward slashes, so the expected sets
// read the same on every platform. Empty folders do not show up.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return names;
}

// Stands in for the write probe and accepts any folder, for tests in which writing is not the
// subject.
Result<void> writable(const fs::path&) { return {}; }

TEST(SqliteHeader, TellsAFileThatCannotBeADatabaseFromOneThatCan) {
  struct HeaderCase {
    std::string name;
    std::string bytes;
    std::optional<std::string> fault;
  };
  std::string wrong_page_size = database_bytes(2);
  // 0x0F00 is 3840, which is not a power of two and so cannot be a page size.
  wrong_page_size[16] = 0x0F;
  wrong_page_size[17] = 0x00;
  std::string wrong_fractions = database_bytes(1);
  // The signature and page size stay valid, so the payload fraction is the only thing left to find
  // fault with.
  wrong_fractions[21] = 0;
  // An empty file is no fault, since SQLite treats one as a new database, whereas 4096 zero bytes
  // are. Cutting two pages to 5000 bytes leaves 904 bytes after the first page, so only the size
  // check can catch it.
  const std::vector<HeaderCase> cases = {
      {"empty", "", std::nullopt},
      {"one page", database_bytes(1), std::nullopt},
      {"large pages", database_bytes(2, 65536), std::nullopt},
      {"small pages", database_bytes(3, 512), std::nullopt},
      {"short", "SQLite format 3", "it is 15 bytes long, shorter than a database header"},
      {"garbage", std::string(8192, 'x'), "it does not start with a database header"},
      {"zeros", std::string(4096, '\0'), "it does not start with a database header"},
      {"page size", wrong_page_size, "its header names a page size of 3840"},
      {"fractions", wrong_fractions, "its header is damaged"},
      {"cut short", database_bytes(2).substr(0, 5000),
       "its size, 5000 bytes, is not a whole number of 4096-byte pages"},
  };
  for (const HeaderCase& row : cases) EXPECT_EQ(fault_of(row.bytes), row.fault) << row.name;
}

TEST(ProfileStores, FindsTheDatabasesOfEachEnginesLayoutAndNothingElse) {
  TestFolder profile("profile-stores");
  // The order matters, because the result is compared as a vector: cookies, then the two IndexedDB
  // layouts, then the two local storage layouts.
  const std::vector<std::string> webkit = {
      "cookies.sqlite",
      "databases/indexeddb/v1/http_127.0.0.1_8080/82E6/IndexedDB.sqlite3",
      "storage/salt1/origin1/IndexedDB/abcd/IndexedDB.sqlite3",
      "localstorage/http_127.0.0.1_8080.localstorage",
      "storage/salt1/origin1/LocalStorage/localstorage.sqlite3",
  };
  const std::vector<std::string> webview2 = {"EBWebView/Default/Network/Cookies"};
  // The content is a single letter and no database, which shows that stores are found by their
  // place and name alone. Whether they are damaged is decided elsewhere.
  for (const auto& file : webkit) write_test_file(profile.path() / file, "x");
  for (const auto& file : webview2) write_test_file(profile.path() / file, "x");
  // Companions and other files are not stores of their own.
  for (const std::string other : {"cookies.sqlite-wal", "localstorage/http_127.0.0.1_8080.localstorage-shm",
                                  "cache/hsts-storage.sqlite", "databases/indexeddb/v1/IndexedDB.sqlite3"}) {
    // The last of these has the right file name but sits directly under `v1`, without the two
    // folders an IndexedDB store has above it, so it must not be found.
    write_test_file(profile.path() / other, "x");
  }
  const auto names = [&](WebEngine engine) {
    std::vector<std::string> found;
    for (const auto& store : find_profile_stores(profile.path(), engine)) {
      found.push_back(fs::relative(store.file, profile.path()).generic_string());
    }
    return found;
  };
  // Both layouts lie in the same profile folder, so each engine has to leave the other's files
  // out.
  EXPECT_EQ(names(WebEngine::WebKitGtk), webkit);
  EXPECT_EQ(names(WebEngine::WebView2), webview2);
  EXPECT_EQ(find_profile_stores(profile.path(), WebEngine::WebKitGtk).front().kind, "cookie store");
  // A profile folder that does not exist yet, as on a first start, gives an empty list and no
  // error.
  EXPECT_TRUE(find_profile_stores(profile.path() / "missing", WebEngine::WebKitGtk).empty());
}

TEST(DamagedStore, TheDatedNameIsTheUtcSecond) {
  EXPECT_EQ(damaged_suffix(storage_test_now), ".damaged-20270105T101530Z");
  // Fractions of a second are cut off, not rounded: 999 ms later the name still says second 30.
  EXPECT_EQ(damaged_suffix(storage_test_now + std::chrono::milliseconds{999}), ".damaged-20270105T101530Z");
}

TEST(StorageCheck, DamagedStoresAreMovedAsideWithTheirJournalsAndNothingIsDeleted) {
  TestFolder profile("storage-check");
  const fs::path& root = profile.path();
  const std::string garbage(6000, 'x');
  const std::string healthy = database_bytes(2);
  const std::string indexeddb = "databases/indexeddb/v1/http_127.0.0.1_8080/82E6/IndexedDB.sqlite3";
  // Not a database at all. Its two companion files must move along with it, or a new store would
  // be opened beside a journal that belongs to the old one.
  write_test_file(root / "cookies.sqlite", garbage);
  write_test_file(root / "cookies.sqlite-wal", "wal");
  write_test_file(root / "cookies.sqlite-shm", "shm");
  // Three pages of 4096 bytes cut to 9000 leave 808 bytes after the second page. The header is
  // intact, so only the size gives the damage away.
  write_test_file(root / indexeddb, database_bytes(3).substr(0, 9000));
  write_test_file(root / "localstorage/http_127.0.0.1_8080.localstorage", healthy);
  // The journal of a healthy store may hold changes not yet written to the main file, so it must
  // stay in place.
  write_test_file(root / "localstorage/http_127.0.0.1_8080.localstorage-wal", "wal");
  // A name an earlier start took within the same second.
  write_test_file(root / "databases/indexeddb/v1/http_127.0.0.1_8080/82E6/IndexedDB.sqlite3.damaged-20270105T101530Z", "old");

  // Has to exist before the check runs, or the records would go elsewhere.
  StorageLog log;
  auto check = check_storage({.profiles = {root}, .log = std::nullopt}, WebEngine::WebKitGtk, storage_test_now, writable);

  // Seven files were written and seven are expected, so nothing was deleted or overwritten. The
  // suffix goes after the companion's full name, as in `cookies.sqlite-wal.damaged-...`, and the
  // taken name makes the new file end in `-2`.
  EXPECT_EQ(files_under(root), (std::set<std::string>{
                                   "cookies.sqlite.damaged-20270105T101530Z",
                                   "cookies.sqlite-wal.damaged-20270105T101530Z",
                                   "cookies.sqlite-shm.damaged-20270105T101530Z",
                                   indexeddb + ".damaged-20270105T101530Z",
                                   indexeddb + ".damaged-20270105T101530Z-2",
                                   "localstorage/http_127.0.0.1_8080.localstorage",
                                   "localstorage/http_127.0.0.1_8080.localstorage-wal",
                               }));
  EXPECT_EQ(read_file(root / "cookies.sqlite.damaged-20270105T101530Z"), garbage);
  // The file from the earlier start keeps its content; the newly damaged store went to the `-2`
  // name.
  EXPECT_EQ(read_file(root / (indexeddb + ".damaged-20270105T101530Z")), "old");
  EXPECT_EQ(read_file(root / "localstorage/http_127.0.0.1_8080.localstorage"), healthy);

  // Records show paths with the platform's own separators, while the names in this test use
  // forward slashes.
  const auto text = [](const fs::path& path) { return fs::path(path).make_preferred().string(); };
  // Two records for four moved files: companions move with their store and get no record of their
  // own.
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0], "error kelvo::storage: the profile's cookie store " + text(root / "cookies.sqlite") +
                                " is damaged (it does not start with a database header): moved it aside to " +
                                text(root / "cookies.sqlite.damaged-20270105T101530Z") +
                                "; the web view starts a new one");
  EXPECT_EQ(log.records[1], "error kelvo::storage: the profile's IndexedDB database " + text(root / indexeddb) +
                                " is damaged (its size, 9000 bytes, is not a whole number of 4096-byte pages): moved "
                                "it aside to " +
                                text(root / (indexeddb + ".damaged-20270105T101530Z-2")) +
                                "; the web view starts a new one");
  // Damage to a store does not make its folder unusable, so the profile stays in use and the web
  // view can create a new store in it.
  EXPECT_TRUE(check.unusable_profiles.empty());
  EXPECT_EQ(check.take_notice(), std::nullopt) << "a damaged store is logged, not told";
}

TEST(StorageCheck, AFolderThatCannotBeWrittenIsLoggedAndToldOnceAndItsStoresAreLeftAlone) {
  TestFolder folder("storage-unwritable");
  const fs::path profile = folder.path() / "profile", logs = folder.path() / "logs";
  // Damaged on purpose: were the store examined despite the unwritable folder, it would add a
  // record and might be moved.
  write_test_file(profile / "cookies.sqlite", std::string(4096, 'x'));  // the web view does not use it this run
  struct UnwritableCase {
    // What goes in is `profiles` and the folders the probe refuses; what must come out is the log
    // records and the parts of the notice, both in order.
    std::vector<fs::path> profiles;
    std::set<fs::path> refused;
    std::vector<std::string> records;
    std::vector<std::string> told;
  };
  const auto text = [](const fs::path& path) { return fs::path(path).make_preferred().string(); };
  const std::string profile_record = "error kelvo::storage: the profile folder " + text(profile) +
                                     " cannot be written (No space left on device): the web view keeps what pages "
                                     "store for this run only";
  const std::string log_record = "error kelvo::storage: the log folder " + text(logs) +
                                 " cannot be written (No space left on device): records go to standard error only";
  const std::string profile_told = "Kelvo cannot write in its data folder " + text(profile) +
                                   " (No space left on device). The panel works, but what it stores, such as "
                                   "sign-ins and settings, is lost when Kelvo closes.";
  const std::string log_told =
      "Kelvo cannot write its log in " + text(logs) + " (No space left on device). Problems are not recorded.";
  // The first row lists the same profile twice and expects a single record and a single notice.
  // The second has no profile and only an unwritable log folder. In the third both are refused,
  // and the profile comes before the log.
  for (const UnwritableCase& row : std::vector<UnwritableCase>{
           {{profile, profile}, {profile}, {profile_record}, {profile_told}},
           {{}, {logs}, {log_record}, {log_told}},
           {{profile}, {profile, logs}, {profile_record, log_record}, {profile_told, log_told}},
       }) {
    // A new log for each row, so records from one row cannot count towards the next.
    StorageLog log;
    auto check = check_storage({.profiles = row.profiles, .log = logs}, WebEngine::WebKitGtk, storage_test_now,
                               [&](const fs::path& folder_asked) -> Result<void> {
                                 // The probe is replaced so that a full disk can be imitated for
                                 // chosen folders; its error text must reappear in both the record
                                 // and the notice.
                                 if (row.refused.contains(folder_asked)) return fail("No space left on device");
                                 return {};
                               });
    EXPECT_EQ(log.records, row.records);
    std::string notice;
    // Several parts are joined by a blank line into one notice, so the user is told once and not
    // once per folder.
    for (const auto& told : row.told) notice += (notice.empty() ? "" : "\n\n") + told;
    EXPECT_EQ(check.take_notice(), notice);
    // Taking the notice empties it, which keeps a second caller from showing it again.
    EXPECT_EQ(check.take_notice(), std::nullopt) << "told once";
    // Callers use this set to decide which profiles need a replacement for this run. In the second
    // row the profile is neither checked nor refused, so both sides are false.
    EXPECT_EQ(check.unusable_profiles.contains(profile), row.refused.contains(profile));
  }
  EXPECT_EQ(files_under(profile), std::set<std::string>{"cookies.sqlite"}) << "not moved while unusable";
}

TEST(StorageCheck, AllWellLogsAndTellsNothing) {
  TestFolder profile("storage-well");
  write_test_file(profile.path() / "cookies.sqlite", database_bytes(1));
  // This lies where WebView2 keeps its cookies and is no valid database. Checking for WebKitGTK
  // must neither report nor move it.
  write_test_file(profile.path() / "EBWebView/Default/Network/Cookies", "not looked at by this engine");
  StorageLog log;
  auto check = check_storage({.profiles = {profile.path()}, .log = profile.path() / "logs"}, WebEngine::WebKitGtk,
                             storage_test_now, writable);
  EXPECT_TRUE(log.records.empty());
  EXPECT_EQ(check.take_notice(), std::nullopt);
  EXPECT_EQ(files_under(profile.path()), (std::set<std::string>{"EBWebView/Default/Network/Cookies", "cookies.sqlite"}));
}

TEST(StorageCheck, ARunOnlyProfileIsInMemoryWhereTheEngineCanElseAFreshTemporaryFolder) {
  // WebKitGTK can keep a profile in memory, so the folder is cleared and the flag set. Leaving the
  // folder in place would point the engine back at the one that cannot be written.
  WebviewSetup in_memory;
  in_memory.data_folder = fs::path("/unwritable/com.velmarks.cms");
  use_run_only_profile(in_memory, WebEngine::WebKitGtk, "com.velmarks.cms");
  EXPECT_EQ(in_memory.data_folder, std::nullopt);
  EXPECT_TRUE(in_memory.profile_in_memory);

  WebviewSetup first;
  first.data_folder = fs::path("/unwritable/com.velmarks.cms");
  // Copied before either setup is changed, so both calls start from the same state and any
  // difference comes from the function.
  WebviewSetup second = first;
  use_run_only_profile(first, WebEngine::WebView2, "com.velmarks.cms");
  use_run_only_profile(second, WebEngine::WebView2, "com.velmarks.cms");
  ASSERT_TRUE(first.data_folder);
  EXPECT_FALSE(first.profile_in_memory);
  // Appending a name and taking the parent drops a trailing separator the temporary folder may
  // have: `/tmp/` and `/tmp` both end up as `/tmp`.
  EXPECT_EQ(first.data_folder->parent_path(), (platform::user_temp_folder().value() / "x").parent_path());
  EXPECT_TRUE(first.data_folder->filename().string().starts_with("com.velmarks.cms.run-")) << *first.data_folder;
  // Equal input must still give two different folders, so that runs at the same time do not share
  // a profile.
  EXPECT_NE(first.data_folder, second.data_folder);
}

}  // namespace
}  // namespace kelvo::shell
