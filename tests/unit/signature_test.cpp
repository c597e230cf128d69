// Signatures made by the real minisign tool. On Linux the tool runs when the tests run; the Windows build
// (under Wine, where the tool cannot run) gets the same files made on the build host.
#include "updater/signature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "updater/package_receiver.hpp"
#include "util/base64.hpp"
#include "read_file.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using kelvo::updater::check_package_signature;
using kelvo::updater::PackageVerifier;
using kelvo::updater::UpdaterErrorKind;
using kelvo::updater::UpdaterResult;
using kelvo::util::base64_decode;
using kelvo::util::base64_encode;

using Bytes = std::vector<std::uint8_t>;

// The tables compare these texts in full, so a change of wording in the updater fails the matching
// rows.
constexpr char invalid_encoding[] = "Invalid encoding in minisign data";
constexpr char unsupported[] = "This signature algorithm is not supported by this implementation";
constexpr char other_key[] = "The signature was created with a different key than the one provided";
constexpr char failed[] = "The signature verification failed";

using kelvo::testing::read_file;

// Gives the folder that holds the signature files. The Windows branch only turns a path fixed at
// build time into one that can be opened; the other branch makes the files on the first call and
// hands out the same folder on later calls.
std::filesystem::path fixture_folder() {
#ifdef _WIN32
  std::string folder = KELVO_SIGNATURE_FIXTURES;
  // For example, "/build/fixtures" becomes "Z:/build/fixtures", while a path that does not begin
  // with a slash stays as it is.
  if (folder.starts_with('/')) folder = "Z:" + folder;  // the host's root as Wine shows it
  return folder;
#else
  // A fresh folder per run, filled by the tool now.
  static const std::filesystem::path folder = [] {
    // The process id keeps test processes that run side by side from writing to, or deleting, each
    // other's files.
    const auto path =
        std::filesystem::temp_directory_path() / ("kelvo-signature-" + std::to_string(::getpid()));
    // The macro is a string literal that joins the literals around it. The single quotes keep a
    // path with blanks in it one argument for the shell.
    const std::string command = "sh '" KELVO_SIGNATURE_FIXTURE_SCRIPT "' '" + path.string() + "'";
    // A fatal assertion cannot be used in a lambda that returns a value, so a failed script is
    // only recorded here and the path is returned all the same.
    EXPECT_EQ(std::system(command.c_str()), 0) << "could not make signatures with minisign: " << command;
    return path;
  }();
  // Registered once the folder exists, so that it runs before the folder's name is destroyed.
  [[maybe_unused]] static const bool removed_at_exit = (std::atexit([] {
                                                          // The overload with an error code reports a failed
                                                          // removal there rather than throwing out of an exit
                                                          // handler. The lambda names the static folder
                                                          // without capturing it, which is what lets it
                                                          // convert to the plain function pointer that atexit
                                                          // takes.
                                                          std::error_code ignored;
                                                          std::filesystem::remove_all(folder, ignored);
                                                        }),
                                                        true);
  return folder;
#endif
}

// The two packages are raw bytes, while everything else is already in Base64, the form in which
// the updater takes keys and signatures.
struct Fixtures {
  Bytes package;
  Bytes empty;
  std::string key_a;  // Base64 of the public key files, as the settings hold them
  std::string key_b;
  std::string prehashed;  // Base64 of the signature files, as the manifest holds them
  std::string legacy;
  std::string other_key;
  std::string empty_prehashed;
  std::string empty_legacy;
  std::string release;  // the trusted comment names version 0.2.0
};

// Loads the files once for the whole process. The result is a static, so references to it and to
// its members stay valid in every test and on other threads.
const Fixtures& fixtures() {
  static const Fixtures loaded = [] {
    const auto folder = fixture_folder();
    // This comes before the reads so that a missing set of files is reported with its folder, not
    // only as a long list of wrong verdicts.
    EXPECT_TRUE(std::filesystem::exists(folder / "complete")) << "no signature fixtures in " << folder;
    const auto bytes = [&](const char* name) {
      const std::string text = read_file(folder / name);
      return Bytes(text.begin(), text.end());
    };
    const auto base64 = [&](const char* name) { return base64_encode(read_file(folder / name)); };
    // Designated initializers have to follow the order in which the members are declared, so a new
    // member goes in the same place in both lists.
    return Fixtures{
        .package = bytes("package.bin"),
        .empty = bytes("empty.bin"),
        .key_a = base64("key-a.pub"),
        .key_b = base64("key-b.pub"),
        .prehashed = base64("package.prehashed.sig"),
        .legacy = base64("package.legacy.sig"),
        .other_key = base64("package.other-key.sig"),
        .empty_prehashed = base64("empty.prehashed.sig"),
        .empty_legacy = base64("empty.legacy.sig"),
        .release = base64("package.release.sig"),
    };
  }();
  return loaded;
}

// Edits of a minisign file given as Base64, the way a tampered or broken release would carry it.
std::string file_of(const std::string& base64_text) {
  const auto bytes = base64_decode(base64_text);
  EXPECT_TRUE(bytes);
  return std::string(bytes->begin(), bytes->end());
}

// Splits at line feeds and drops them. "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a",
// with no empty line after it. A carriage return would stay at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// Puts the line end after the last line too, so splitting and joining a text that lacked a final
// line end adds one.
std::string joined(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

template <class Edit>
std::string with_lines(const std::string& base64_text, Edit edit) {
  auto lines = lines_of(file_of(base64_text));
  edit(lines);
  return base64_encode(joined(lines));
}

// Flips one bit of the decoded bytes of a Base64 line.
std::string flip_bit(const std::string& line, std::size_t byte) {
  // The index counts decoded bytes, not Base64 characters. In minisign's layout bytes 0 and 1 hold
  // the algorithm, 2 to 9 the key id, and the signature or key starts at 10. So byte 2 changes the
  // key id, byte 40 of a signature line the signature itself, and byte 20 of a key line the key.
  auto bytes = base64_decode(line);
  EXPECT_TRUE(bytes);
  (*bytes)[byte] ^= 0x01;
  return base64_encode(*bytes);
}

// Overwrites the first bytes and leaves the length alone, so only the algorithm tag differs. The
// prefix must not be longer than the decoded line.
std::string with_decoded_prefix(const std::string& line, std::string_view prefix) {
  auto bytes = base64_decode(line);
  EXPECT_TRUE(bytes);
  std::copy(prefix.begin(), prefix.end(), bytes->begin());
  return base64_encode(*bytes);
}

// The first `count` decoded bytes of a Base64 line, encoded again.
std::string shortened(const std::string& line, std::size_t count) {
  auto bytes = base64_decode(line);
  EXPECT_TRUE(bytes);
  // The cut is made on the decoded bytes and the rest is encoded afresh, so the line is still
  // valid Base64 and is refused for its length alone. The count has to be below the decoded
  // length, since a larger one would pad with zeros.
  bytes->resize(count);
  return base64_encode(*bytes);
}

// Takes the package by value, so the shared fixture stays intact. The position must lie inside the
// package; the use with 100000 needs a package of more than 100000 bytes.
Bytes flipped(Bytes bytes, std::size_t at) {
  bytes[at] ^= 0x80;
  return bytes;
}

// Puts the kind of error and its message into one string, so that a single comparison covers both.
// A kind that no row expects shows up as "other" with its message.
std::string result_text(const UpdaterResult<void>& result) {
  if (result) return "ok";
  const char* kind = result.error().kind == UpdaterErrorKind::Base64Text       ? "Base64Text"
                     : result.error().kind == UpdaterErrorKind::SignatureText  ? "SignatureText"
                     : result.error().kind == UpdaterErrorKind::SignatureCheck ? "SignatureCheck"
                                                                               : "other";
  return std::string(kind) + ": " + result.error().message;
}

std::string check(const std::string& prefix, const char* text) { return prefix + ": " + text; }

// One row for the tests that compare the forms of the check. It owns copies of its package and
// texts, so a row can edit them without touching the fixtures.
struct SignatureCase {
  std::string name;
  Bytes package;
  std::string signature;
  std::string pubkey;
  std::string expected;
};

// Builds the table shared by the one-shot, streaming and receiver tests, so a row added here is
// checked in all three forms.
std::vector<SignatureCase> cases() {
  const Fixtures& f = fixtures();
  // The Base64 is valid but the bytes 0xff and 0xfe never occur in UTF-8, so the text passes the
  // first decoding and fails at the next step.
  const std::string not_utf8 = base64_encode(std::string_view("untrusted comment: \xff\xfe\n"));
  // The message speaks of a signature even when the public key is the text at fault, and both rows
  // below expect it so.
  const std::string signature_text_error =
      " could not be decoded, please check if it is a valid base64 string. The signature must be the "
      "contents "
      "of the `.sig` file produced by the application bundler, as a string.";
  // Rows with two faults fix the order of the checks: a bad key is reported before a bad
  // signature, and an unknown algorithm before a foreign key id. In "YR==" the R is worth 17, or
  // 010001 in binary; one decoded byte uses only its top two bits and the other four must be zero,
  // so symbol 82 at offset 1 is refused.
  return {
      // Accepted.
      {"pre-hashed signature", f.package, f.prehashed, f.key_a, "ok"},
      {"legacy signature", f.package, f.legacy, f.key_a, "ok"},
      {"empty package, pre-hashed", f.empty, f.empty_prehashed, f.key_a, "ok"},
      {"empty package, legacy", f.empty, f.empty_legacy, f.key_a, "ok"},
      {"untrusted comments are free text", f.package,
       with_lines(f.prehashed, [](auto& l) { l[0] = "anything at all"; }),
       base64_encode(joined({"", lines_of(file_of(f.key_a))[1]})), "ok"},
      {"Windows line ends", f.package, base64_encode(joined(lines_of(file_of(f.prehashed)), "\r\n")),
       base64_encode(joined(lines_of(file_of(f.key_a)), "\r\n")), "ok"},
      {"no line end after the last line", f.package,
       [&] {
         std::string text = file_of(f.legacy);
         // Removes the final line feed by hand, because the helper that edits lines would put it
         // back.
         text.pop_back();
         return base64_encode(text);
       }(),
       f.key_a, "ok"},
      {"lines after the fourth are ignored", f.package,
       with_lines(f.prehashed, [](auto& l) { l.push_back("more"); }), f.key_a, "ok"},

      // Another key.
      {"signed by another key", f.package, f.other_key, f.key_a, check("SignatureCheck", other_key)},
      {"checked against another key", f.package, f.prehashed, f.key_b, check("SignatureCheck", other_key)},
      {"key id of the signature changed", f.package,
       with_lines(f.prehashed, [](auto& l) { l[1] = flip_bit(l[1], 2); }), f.key_a,
       check("SignatureCheck", other_key)},

      // Tampering.
      {"package bit flipped, pre-hashed", flipped(f.package, 100000), f.prehashed, f.key_a,
       check("SignatureCheck", failed)},
      {"package bit flipped, legacy", flipped(f.package, 0), f.legacy, f.key_a,
       check("SignatureCheck", failed)},
      {"package one byte longer",
       [&] {
         // Works on a copy. The added byte is zero, so the row also shows that trailing zeros are
         // not ignored.
         auto p = f.package;
         p.push_back(0);
         return p;
       }(),
       f.prehashed, f.key_a, check("SignatureCheck", failed)},
      {"signature bit flipped", f.package,
       with_lines(f.prehashed, [](auto& l) { l[1] = flip_bit(l[1], 40); }), f.key_a,
       check("SignatureCheck", failed)},
      {"signed as legacy, tagged as pre-hashed", f.package,
       with_lines(f.legacy, [](auto& l) { l[1] = with_decoded_prefix(l[1], "ED"); }), f.key_a,
       check("SignatureCheck", failed)},
      {"trusted comment changed", f.package, with_lines(f.prehashed, [](auto& l) { l[2] += "!"; }), f.key_a,
       check("SignatureCheck", failed)},
      {"global signature bit flipped", f.package,
       with_lines(f.legacy, [](auto& l) { l[3] = flip_bit(l[3], 63); }), f.key_a,
       check("SignatureCheck", failed)},
      {"public key bit flipped", f.package, f.prehashed,
       with_lines(f.key_a, [](auto& l) { l[1] = flip_bit(l[1], 20); }), check("SignatureCheck", failed)},

      // Foreign algorithms.
      {"signature algorithm unknown", f.package,
       with_lines(f.prehashed, [](auto& l) { l[1] = with_decoded_prefix(l[1], "Ex"); }), f.key_a,
       check("SignatureCheck", unsupported)},
      {"unknown algorithm is reported before the key id", f.package,
       with_lines(f.other_key, [](auto& l) { l[1] = with_decoded_prefix(l[1], "ed"); }), f.key_a,
       check("SignatureCheck", unsupported)},
      {"public key algorithm not Ed", f.package, f.prehashed,
       with_lines(f.key_a, [](auto& l) { l[1] = with_decoded_prefix(l[1], "ED"); }),
       check("SignatureCheck", unsupported)},

      // Malformed files.
      {"empty signature file", f.package, "", f.key_a, check("SignatureCheck", invalid_encoding)},
      {"empty public key file", f.package, f.prehashed, "", check("SignatureCheck", invalid_encoding)},
      {"public key without its comment line", f.package, f.prehashed,
       base64_encode(lines_of(file_of(f.key_a))[1]), check("SignatureCheck", invalid_encoding)},
      {"public key line one byte short", f.package, f.prehashed,
       with_lines(f.key_a, [](auto& l) { l[1] = shortened(l[1], 41); }),
       check("SignatureCheck", invalid_encoding)},
      {"signature file of three lines", f.package, with_lines(f.prehashed, [](auto& l) { l.pop_back(); }),
       f.key_a, check("SignatureCheck", invalid_encoding)},
      {"signature file without its comment line", f.package,
       with_lines(f.prehashed, [](auto& l) { l.erase(l.begin()); }), f.key_a,
       check("SignatureCheck", invalid_encoding)},
      {"trusted comment without its prefix", f.package,
       with_lines(f.prehashed, [](auto& l) { l[2] = l[2].substr(8); }), f.key_a,
       check("SignatureCheck", invalid_encoding)},
      {"trusted comment prefix without its blank", f.package,
       with_lines(f.prehashed, [](auto& l) { l[2] = "trusted comment:x"; }), f.key_a,
       check("SignatureCheck", invalid_encoding)},
      {"signature line with a trailing blank", f.package,
       with_lines(f.prehashed, [](auto& l) { l[1] += " "; }), f.key_a,
       check("SignatureCheck", invalid_encoding)},
      {"signature line not Base64", f.package, with_lines(f.prehashed, [](auto& l) { l[1][5] = '*'; }),
       f.key_a, check("SignatureCheck", invalid_encoding)},
      {"signature line one byte long", f.package,
       with_lines(f.prehashed,
                  [](auto& l) {
                    // Adds the byte to the decoded form and encodes again, so the line is wrong in
                    // length but not in its Base64.
                    auto b = *base64_decode(l[1]);
                    b.push_back(0);
                    l[1] = base64_encode(b);
                  }),
       f.key_a, check("SignatureCheck", invalid_encoding)},
      {"global signature line short", f.package,
       with_lines(f.prehashed, [](auto& l) { l[3] = shortened(l[3], 63); }), f.key_a,
       check("SignatureCheck", invalid_encoding)},
      {"blank line before the trusted comment", f.package,
       with_lines(f.prehashed, [](auto& l) { l.insert(l.begin() + 2, ""); }), f.key_a,
       check("SignatureCheck", invalid_encoding)},

      // Bad Base64 and bad UTF-8 in the given texts; the key is decoded first.
      {"signature text not Base64", f.package, f.prehashed + "\n", f.key_a,
       "Base64Text: Invalid symbol 10, offset " + std::to_string(f.prehashed.size()) + "."},
      {"public key text not Base64", f.package, f.prehashed, "RW" + f.key_a,
       "Base64Text: Invalid symbol 61, offset " + std::to_string(f.key_a.find('=') + 2) + "."},
      {"public key without padding", f.package, f.prehashed, f.key_a.substr(0, f.key_a.find('=')),
       "Base64Text: Invalid padding"},
      {"both texts bad: the key's fault is reported", f.package, "!",
       "YR==", "Base64Text: Invalid last symbol 82, offset 1."},
      {"public key text not UTF-8", f.package, f.prehashed, not_utf8,
       "SignatureText: The signature " + not_utf8 + signature_text_error},
      {"signature text not UTF-8", f.package, not_utf8, f.key_a,
       "SignatureText: The signature " + not_utf8 + signature_text_error},
      {"key file malformed, signature not Base64: the key's fault", f.package, "Y", base64_encode("x\ny\n"),
       check("SignatureCheck", invalid_encoding)},
      {"key algorithm unknown, signature malformed: the key's fault", f.package, base64_encode("x\n"),
       with_lines(f.key_a, [](auto& l) { l[1] = with_decoded_prefix(l[1], "XX"); }),
       check("SignatureCheck", unsupported)},
  };
}

TEST(PackageSignature, CheckGivesTheExpectedVerdict) {
  for (const SignatureCase& c : cases()) {
    // No version is announced here, so these rows test only the key, the signature and the form of
    // the files.
    EXPECT_EQ(result_text(check_package_signature(c.package, c.signature, c.pubkey)), c.expected) << c.name;
  }
}

// The streaming form must agree with the one-shot form, whatever the chunking, and also when no chunk
// (or a wrong total) was given.
TEST(PackageSignature, StreamingAgreesWithTheOneShotCheck) {
  // The last size is meant to exceed the package, which then arrives in a single chunk. Sizes such
  // as 7 make chunks end at uneven places.
  const std::size_t chunk_sizes[] = {1, 7, 128, 4096, 65536, 1u << 30};
  for (const SignatureCase& c : cases()) {
    for (const std::size_t chunk : chunk_sizes) {
      if (chunk == 1 && c.package.size() > 5000) continue;  // one-byte chunks only where they are cheap
      PackageVerifier verifier(c.signature, c.pubkey);
      for (std::size_t at = 0; at < c.package.size(); at += chunk) {
        // The minimum keeps the last chunk inside the package, as a subspan past the end is
        // undefined. With 10000 bytes and chunks of 4096 the pieces are 4096, 4096 and 1808 bytes.
        // An empty package gives no update at all.
        verifier.update(std::span(c.package).subspan(at, std::min(chunk, c.package.size() - at)));
      }
      // The whole package is passed again at the end, whatever was fed before, which is what lets
      // the unfed and half-fed verifiers below reach the same verdict.
      EXPECT_EQ(result_text(verifier.finish(c.package)), c.expected) << c.name << ", chunks of " << chunk;
    }
    PackageVerifier unfed(c.signature, c.pubkey);
    EXPECT_EQ(result_text(unfed.finish(c.package)), c.expected) << c.name << ", no chunks";
    if (!c.package.empty()) {
      PackageVerifier half_fed(c.signature, c.pubkey);
      // Half of a non-empty package, rounded down, is always less than the whole, so the hash
      // taken so far can never match the total. An empty package is left out because half of it
      // would repeat the unfed case.
      half_fed.update(std::span(c.package).first(c.package.size() / 2));
      EXPECT_EQ(result_text(half_fed.finish(c.package)), c.expected) << c.name << ", half the chunks";
    }
  }
}

// The receiver hashes on a second thread while the buffer fills and grows: the bytes it hands back and its
// verdict must be those of the one-shot check, with the size announced or not (growth while hashing).
TEST(PackageSignature, ReceiverAgreesWithTheOneShotCheck) {
  const std::size_t chunk_sizes[] = {7, 4096, 65536, 1u << 30};
  for (const SignatureCase& c : cases()) {
    for (const std::size_t chunk : chunk_sizes) {
      for (const bool announced : {true, false}) {
        // A receiver is used for one package, so each combination gets its own. The empty last
        // argument announces no version.
        kelvo::updater::PackageReceiver receiver(c.signature, c.pubkey, "");
        // The size is given before the first bytes; without it the buffer has to grow while
        // earlier bytes may still be being hashed.
        if (announced) receiver.expect(c.package.size());
        for (std::size_t at = 0; at < c.package.size(); at += chunk) {
          receiver.append(std::span(c.package).subspan(at, std::min(chunk, c.package.size() - at)));
        }
        auto received = receiver.finish();
        const auto where = c.name + ", chunks of " + std::to_string(chunk) + (announced ? ", announced" : "");
        // Success carries the package here but nothing in the one-shot check, so the value is
        // dropped and the error kept to make the two comparable.
        const UpdaterResult<void> verdict =
            received ? UpdaterResult<void>() : UpdaterResult<void>(kelvo::error_of(received));
        EXPECT_EQ(result_text(verdict), c.expected) << where;
        if (received) {
          // There are bytes to compare only when the package was accepted; a refusal gives just
          // the error.
          EXPECT_TRUE(std::ranges::equal(received->bytes(), c.package)) << where;
        }
      }
    }
  }
}

// A signature that names its release is good for that release only: an older signed package offered as a
// newer version is refused, by the one-shot check and by the receiver a download uses. One that names none
// (plain `minisign -S`) is good for any, and a caller that knows of no release asks nothing.
TEST(PackageSignature, ASignatureThatNamesItsReleaseIsGoodForThatReleaseOnly) {
  const Fixtures& f = fixtures();
  const auto replayed = [](const std::string& announced) {
    return "SignatureCheck: The package is signed for version 0.2.0, not for the announced version " + announced;
  };
  const struct {
    // A reference is enough, since the strings belong to the static fixtures and outlive the rows.
    const std::string& signature;
    const char* announced;
    std::string expected;
  } rows[] = {
      {f.release, "0.2.0", "ok"},   {f.release, "0.3.0", replayed("0.3.0")}, {f.release, "0.2.0-rc.1", replayed("0.2.0-rc.1")},
      {f.release, "", "ok"},        {f.prehashed, "0.3.0", "ok"},            {f.legacy, "0.3.0", "ok"},
  };
  // The signed version has to equal the announced one in full: a signature for 0.2.0 is refused
  // for 0.2.0-rc.1 as well as for 0.3.0. Both forms of the check must agree on each row.
  for (const auto& row : rows) {
    EXPECT_EQ(result_text(check_package_signature(f.package, row.signature, f.key_a, row.announced)), row.expected)
        << row.announced;
    kelvo::updater::PackageReceiver receiver(row.signature, f.key_a, row.announced);
    receiver.append(f.package);
    auto received = receiver.finish();
    EXPECT_EQ(result_text(received ? UpdaterResult<void>() : UpdaterResult<void>(kelvo::error_of(received))),
              row.expected)
        << row.announced << ", received";
  }
  // The fields of the trusted comment are separated by tabs, and the version is found although it
  // is not the first field.
  EXPECT_EQ(kelvo::updater::signed_release_version("timestamp:1\tfile:a.exe\tversion:1.2.3"), "1.2.3");
  // A field that is there but empty gives an empty string, which is not the same as no version at
  // all. In the next line the word stands in the middle of a field, so it does not count and the
  // result is nullopt.
  EXPECT_EQ(kelvo::updater::signed_release_version("version:"), "");
  EXPECT_EQ(kelvo::updater::signed_release_version("the version:1.2.3 in prose"), std::nullopt);
}

TEST(PackageSignature, ReceiverLetGoMidwayStopsHashing) {
  const Fixtures& f = fixtures();
  // Destroyed while the hasher may still be busy: the destructor neither waits for bytes that will not come
  // nor leaves the thread reading a buffer that is gone (the sanitizer run sees the latter).
  auto let_go = std::async(std::launch::async, [&] {
    // The rounds run on another thread so that the test can put a limit on the wait. Repeating
    // them gives the destructor a chance to meet the hasher at different points of its work.
    for (int round = 0; round < 20; ++round) {
      kelvo::updater::PackageReceiver receiver(f.prehashed, f.key_a, "");
      // Only part of the package is given and finish is not called, so the receiver goes out of
      // scope with bytes still owed to it.
      receiver.append(std::span(f.package).first(100000));
    }
  });
  ASSERT_EQ(let_go.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a receiver never let go";
  // A receiver given every byte afterwards still verifies them.
  kelvo::updater::PackageReceiver whole(f.prehashed, f.key_a, "");
  whole.append(std::span(f.package).first(100000));
  // Starts exactly where the first part ended, so that no byte is missing or given twice.
  whole.append(std::span(f.package).subspan(100000));
  const auto received = whole.finish();
  ASSERT_TRUE(received) << received.error().message;
  EXPECT_EQ(received->size(), f.package.size());
}

// An announced length is the server's word: it reserves a few megabytes at most, and the buffer grows with
// what really arrives.
TEST(PackageSignature, ReceiverReservesLittleForAnAnnouncedLength) {
  const Fixtures& f = fixtures();
  kelvo::updater::PackageReceiver receiver(f.prehashed, f.key_a, "");
  receiver.expect(std::uint64_t{1} << 30);
  // The announced length is 1 GiB and the limit here is 8 MiB. The capacity has to be read before
  // any bytes arrive, as the buffer may grow for them.
  EXPECT_LE(receiver.capacity(), std::size_t{8} << 20);
  receiver.append(f.package);
  const auto received = receiver.finish();
  ASSERT_TRUE(received) << received.error().message;
  EXPECT_TRUE(std::ranges::equal(received->bytes(), f.package));
}

// A legacy signature covers the package itself and not a hash of it, so hashing chunks would gain
// nothing. With the key text "!" the input is already known to be bad when the verifier is made,
// and there is nothing worth hashing either.
TEST(PackageSignature, OnlyPrehashedSignaturesHashChunks) {
  const Fixtures& f = fixtures();
  EXPECT_TRUE(PackageVerifier(f.prehashed, f.key_a).hashes_chunks());
  EXPECT_FALSE(PackageVerifier(f.legacy, f.key_a).hashes_chunks());
  EXPECT_FALSE(PackageVerifier(f.prehashed, "!").hashes_chunks());
}

}  // namespace
