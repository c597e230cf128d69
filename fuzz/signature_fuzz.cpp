// libFuzzer target: the public key and signature texts, and the verification of a package against them.
// Properties checked on every input:
//  - Base64 is canonical: any text that decodes is exactly the encoding of what it decodes to;
//  - the streaming verifier, fed in input-chosen chunks, gives the same verdict and text as the one-shot
//    check_package_signature;
//  - every failure is one of the three kinds of these texts, with a non-empty message.
//
// The first input byte picks how the rest is read: even, the two texts are given as Base64 as a release
// carries them; odd, they are given as minisign file contents and encoded here, so the mutations reach
// the file parser. The rest is "<signature>\0<key>\0<package>", missing parts empty.
//
//   clang++-16 -std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined -O1 -g \
//     -fsanitize=fuzzer,address,undefined -Isrc fuzz/signature_fuzz.cpp src/updater/signature.cpp \
//     src/util/base64.cpp src/util/utf8.cpp -lsodium -o build/signature_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "updater/signature.hpp"
#include "util/base64.hpp"

namespace {

using kelvo::updater::UpdaterErrorKind;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

std::string_view take_part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

std::string verdict(const kelvo::updater::UpdaterResult<void>& result) {
  if (result) return "ok";
  return std::to_string(static_cast<int>(result.error().kind)) + " " + result.error().message;
}

void check_canonical(std::string_view text) {
  const auto bytes = kelvo::util::base64_decode(text);
  if (bytes && kelvo::util::base64_encode(*bytes) != text)
    fault("non-canonical Base64 accepted", std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool file_contents = (data[0] & 1) != 0;
  const std::size_t chunk = 1 + data[0] / 2 * 37;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string signature(take_part(rest));
  std::string key(take_part(rest));
  const std::span package(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  if (file_contents) {
    signature = kelvo::util::base64_encode(signature);
    key = kelvo::util::base64_encode(key);
  }
  check_canonical(signature);
  check_canonical(key);

  const auto once = kelvo::updater::check_package_signature(package, signature, key);
  if (!once) {
    const auto kind = once.error().kind;
    if ((kind != UpdaterErrorKind::Base64Text && kind != UpdaterErrorKind::SignatureText &&
         kind != UpdaterErrorKind::SignatureCheck) ||
        once.error().message.empty()) {
      fault("unexpected failure", verdict(once));
    }
  }

  kelvo::updater::PackageVerifier verifier(signature, key);
  for (std::size_t at = 0; at < package.size(); at += chunk) {
    verifier.update(package.subspan(at, std::min(chunk, package.size() - at)));
  }
  const auto streamed = verifier.finish(package);
  if (verdict(streamed) != verdict(once))
    fault("streaming disagrees", verdict(once) + " / " + verdict(streamed));
  return 0;
}
