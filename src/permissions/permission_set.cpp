/*
 * Turns grants, which name permissions and sets, into two tables from command identifier to grant
 * entries, one for permitted and one for denied commands. For each grant, create() splits the
 * references, lets a Resolver expand them through the catalogue, and files the grant's entries
 * under every command of the resulting permissions. The first bad reference fails the whole build,
 * so no partly filled set is handed out. Lookups afterwards only read the tables.
 */
#include "permissions/permission_set.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace kelvo::permissions {
namespace {

constexpr std::string_view extension_prefix = "plugin:";

// Both views point into the text that was split, which must outlive them.
struct Reference {
  std::string_view key;
  std::string_view identifier;
};

// "<key>:<identifier>"; keys may hold colons themselves (`core:path:default`), identifiers never do.
std::optional<Reference> split_reference(std::string_view text) {
  // The last colon separates the two: `core:window:allow-set-theme` gives key `core:window` and
  // identifier `allow-set-theme`.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Reference{text.substr(0, colon), text.substr(colon + 1)};
}

// Both members refer to storage inside the catalogue, so a resolved permission is usable only
// while the catalogue lives.
struct ResolvedPermission {
  std::string_view key;
  const Permission* permission;
};

// Expands references into the permissions they stand for, each once, in first-reference order.
class Resolver {
 public:
  explicit Resolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // Looks the identifier up among single permissions first, then as the default set, then among
  // the further sets, so a permission wins over a set of the same name. Sets lead back here
  // through expand_set, once for each reference they hold.
  [[nodiscard]] Result<void> expand(std::string_view key, std::string_view identifier) {
    const auto entry = catalogue_.find(key);
    if (entry == catalogue_.end())
      return fail("unknown permission catalogue entry `" + std::string(key) + "`");
    const CatalogueEntry& found = entry->second;
    if (const auto permission = found.permissions.find(identifier); permission != found.permissions.end()) {
      // Two sets may share a permission; comparing the key and the permission's address in the
      // catalogue keeps it from being listed twice.
      const bool seen = std::ranges::any_of(resolved_, [&](const ResolvedPermission& r) {
        return r.key == entry->first && r.permission == &permission->second;
      });
      // Stores the catalogue's own key rather than the `key` argument, which may view a
      // shorter-lived text.
      if (!seen) resolved_.push_back({entry->first, &permission->second});
      return {};
    }
    if (found.default_set && found.default_set->identifier == identifier)
      return expand_set(entry->first, *found.default_set);
    if (const auto set = found.further_sets.find(identifier); set != found.further_sets.end()) {
      return expand_set(entry->first, set->second);
    }
    return fail("unknown permission `" + std::string(key) + ":" + std::string(identifier) + "`");
  }

  [[nodiscard]] const std::vector<ResolvedPermission>& resolved() const noexcept { return resolved_; }

 private:
  // Expands a set's references in order, depth first. `key` is the entry the set belongs to and
  // serves the references that name no entry of their own.
  Result<void> expand_set(std::string_view key, const PermissionGroup& set) {
    std::string name = std::string(key) + ":" + set.identifier;
    // open_sets_ holds only the chain of sets being expanded at this moment. Meeting a name again
    // on that chain is a cycle and would recurse without end; a set reached twice by separate
    // paths is allowed, and expand() drops the repeated permissions.
    if (std::ranges::find(open_sets_, name) != open_sets_.end()) {
      return fail("permission set `" + name + "` includes itself");
    }
    open_sets_.push_back(std::move(name));
    for (const std::string& reference : set.references) {
      const auto other = split_reference(reference);
      // A reference without a colon belongs to the set's own entry: `allow-x` inside a set of
      // `core:window` means `core:window:allow-x`.
      auto expanded = other ? expand(other->key, other->identifier) : expand(key, reference);
      if (!expanded) return expanded;
    }
    // Closes the set so that a sibling may include it too. The error return above skips this,
    // which does not matter as create() drops the resolver on the first failure.
    open_sets_.pop_back();
    return {};
  }

  const Catalogue& catalogue_;
  std::vector<ResolvedPermission> resolved_;
  std::vector<std::string> open_sets_;
};

// Makes one entry for local pages, if the grant covers them, and one for each remote address
// pattern, all with the same window and web-view patterns. A local grant with two remote addresses
// yields three entries; one that is neither local nor remote yields none.
std::vector<GrantEntry> entries_of(const Grant& grant) {
  const auto patterns = [](const std::vector<std::string>& texts) {
    std::vector<GlobPattern> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) out.emplace_back(text);
    return out;
  };
  std::vector<GrantEntry> entries;
  if (grant.local) {
    entries.push_back({OriginKind::Local, std::nullopt, patterns(grant.window_patterns),
                       patterns(grant.webview_patterns), std::nullopt});
  }
  for (const std::string& address : grant.remote_address_patterns) {
    entries.push_back({OriginKind::Remote, GlobPattern(address), patterns(grant.window_patterns),
                       patterns(grant.webview_patterns), std::nullopt});
  }
  return entries;
}

// Adds the grant's entries under each command's identifier, once per grant.
void add_commands(CommandTable& table, std::set<std::string>& added, std::string_view extension,
                  const std::vector<std::string>& commands, const std::vector<GrantEntry>& entries) {
  for (const std::string& command : commands) {
    std::string identifier = std::string(extension_prefix) + std::string(extension) + "|" + command;
    // `added` lives for one grant, so a command listed by several of its permissions gets the
    // entries once, while another grant can still append its own.
    if (!added.insert(identifier).second) continue;
    auto& listed = table[std::move(identifier)];
    listed.insert(listed.end(), entries.begin(), entries.end());
  }
}

const std::vector<GrantEntry>* find_in(const CommandTable& table, std::string_view identifier) noexcept {
  // An empty table is the common case for denials; skip hashing the identifier for it.
  if (table.empty()) return nullptr;
  const auto found = table.find(identifier);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

// References are resolved grant by grant, each with a fresh Resolver: repeats are dropped within a
// grant but not across grants, and entries are appended in grant order.
Result<PermissionSet> PermissionSet::create(const Catalogue& catalogue, std::span<const Grant> grants,
                                            OwnCommands own_commands) {
  PermissionSet set;
  set.own_commands_ = own_commands;
  for (const Grant& grant : grants) {
    Resolver resolver(catalogue);
    for (const std::string& name : grant.permissions) {
      const auto reference = split_reference(name);
      if (!reference) return fail("granted permission `" + name + "` names no catalogue entry");
      if (auto expanded = resolver.expand(reference->key, reference->identifier); !expanded) {
        return error_of(expanded);
      }
    }
    const std::vector<GrantEntry> entries = entries_of(grant);
    // Comes after the expansion, so even a grant that covers no page has its references checked.
    // Without the skip, its commands would get empty entry lists, and lookups would return those
    // instead of null.
    if (entries.empty()) continue;
    // Separate sets, because one command may be both allowed and denied by the same grant and must
    // then reach both tables.
    std::set<std::string> allowed;
    std::set<std::string> denied;
    for (const auto& [key, permission] : resolver.resolved()) {
      const std::string_view extension = extension_of(key);
      add_commands(set.permitted_, allowed, extension, permission->allowed_commands, entries);
      add_commands(set.denied_, denied, extension, permission->denied_commands, entries);
    }
  }
  return set;
}

// The returned pointer reaches into this set's table and is valid only while the set lives and is
// not assigned to.
const std::vector<GrantEntry>* PermissionSet::permitted(std::string_view identifier) const noexcept {
  return find_in(permitted_, identifier);
}

const std::vector<GrantEntry>* PermissionSet::denied(std::string_view identifier) const noexcept {
  return find_in(denied_, identifier);
}

Result<PermissionSet> make_permission_set() {
  const std::vector<Grant> grants = make_grants();
  return PermissionSet::create(make_catalogue(), grants);
}

}  // namespace kelvo::permissions
