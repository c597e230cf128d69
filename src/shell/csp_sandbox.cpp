#include "shell/csp_sandbox.hpp"

#include "util/ascii.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Calls `each` with every piece of `text` between `separator`s, until it answers true.
template <class Each>
bool any_piece(std::string_view text, char separator, Each each) {
  for (;;) {
    const auto end = text.find(separator);
    if (each(trimmed(text.substr(0, end)))) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
}

// "sandbox allow-scripts allow-forms": the directive's name, then its tokens.
bool directive_sandboxes_origin(std::string_view directive) {
  const auto name_end = directive.find_first_of(blanks);
  if (!util::equal_ignoring_ascii_case(directive.substr(0, name_end), "sandbox")) return false;
  if (name_end == std::string_view::npos) return true;
  std::string_view tokens = directive.substr(name_end);
  while (!(tokens = trimmed(tokens)).empty()) {
    const auto token_end = tokens.find_first_of(blanks);
    if (util::equal_ignoring_ascii_case(tokens.substr(0, token_end), "allow-same-origin")) return false;
    if (token_end == std::string_view::npos) break;
    tokens.remove_prefix(token_end);
  }
  return true;
}

// Each policy's directives; a policy's first directive of a name is the one that counts.
bool policy_sandboxes_origin(std::string_view policy) {
  bool seen = false;
  return any_piece(policy, ';', [&](std::string_view directive) {
    const auto name_end = directive.find_first_of(blanks);
    if (seen || !util::equal_ignoring_ascii_case(directive.substr(0, name_end), "sandbox")) return false;
    seen = true;
    return directive_sandboxes_origin(directive);
  });
}

}  // namespace

// Every enforced policy applies: one sandbox among them is enough.
bool csp_sandboxes_origin(std::string_view policies) { return any_piece(policies, ',', policy_sandboxes_origin); }

}  // namespace kelvo::shell
