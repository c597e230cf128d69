/*
 * Checks which commands the permission gate lets through and how it takes a command's name apart.
 * Callers are described by window label, document address, security origin and the origins of the
 * frames around them, and are put to a gate built from the real configuration and permission set.
 * A verdict carries the matching permission entries and, for plugin commands, the split name; a
 * refusal carries a message. The tests vary the caller's own record first, then only its
 * ancestors, and last the text of the identifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "permissions/gate.hpp"
#include "permissions/internal_origin.hpp"

namespace {

using namespace kelvo;
using permissions::Caller;
using permissions::Gate;

// The shipped configuration and permission set, with the development address a test build uses.
struct ShippedGate {
  // Both initialisers dereference a result without checking it, so the fixture relies on the
  // configuration and the permission set being buildable.
  config::AppConfig config = *config::make_app_config({.dev_url = "http://localhost:5173/", .updater_block = {}});
  permissions::PermissionSet permissions = *permissions::make_permission_set();
  // Members are initialised in the order they are declared, so the gate has to stay below the two
  // members it is built from.
  Gate gate{config, permissions};
};

TEST(Gate, DecidesFromTheCallersRecordOriginAndIdentifier) {
  const ShippedGate shipped;
  // The origin's href ends in a slash, so the file name can be appended directly.
  const std::string internal = permissions::internal_origin(false).href() + "index.html";
  const std::string_view dev = "http://localhost:5173/page", foreign = "https://example.test/";
  const struct {
    std::string_view window;
    std::string_view url;
    std::string_view security_origin;
    std::string_view identifier;
    bool admitted;
    // Counts the permission entries behind the verdict. An admitted command can have none: hello
    // from a local page passes with 0, because no grant was needed, while the granted version
    // command reports 1.
    std::size_t entries;
  } cases[] = {
      {"main", dev, "http://localhost:5173", "plugin:app|version", true, 1},
      {"main", dev, "", "plugin:app|version", true, 1},  // no origin from the engine: the address decides
      {"main", internal, "", "plugin:app|version", true, 1},
      {"other", dev, "", "plugin:app|version", false, 0},       // grants name the main window only
      {"main", foreign, "", "plugin:app|version", false, 0},    // remote pages are granted nothing
      {"main", dev, "null", "plugin:app|version", false, 0},    // a sandboxed frame of a local page is remote
      {"main", "not an address", "", "plugin:app|version", false, 0},
      {"main", dev, "", "plugin:window|set_title", false, 0},   // not granted
      {"main", dev, "", "hello", true, 0},                       // own commands pass ungated for local pages
      {"main", foreign, "", "hello", false, 0},
      {"main", dev, "null", "hello", false, 0},
      {"main", foreign, "", "plugin:__channel__|fetch", true, 0},  // a document collects its own messages
      {"main", foreign, "null", "plugin:__channel__|fetch|more", true, 0},
      {"main", foreign, "", "plugin:__channel__|fetched", false, 0},
      {"main", foreign, "", "plugin:__channel__", false, 0},
  };
  for (const auto& c : cases) {
    const auto verdict = shipped.gate.decide(
        Caller{.window_label = c.window, .webview_label = c.window, .document_url = c.url, .security_origin = c.security_origin},
        c.identifier);
    const std::string where = std::string(c.identifier) + " from " + std::string(c.url) + " (" +
                              std::string(c.security_origin) + ") in " + std::string(c.window);
    // This has to be an ASSERT, since the branches below read either the verdict or the error
    // according to what the result holds.
    ASSERT_EQ(verdict.has_value(), c.admitted) << where;
    if (verdict) {
      EXPECT_EQ(verdict->entries.size(), c.entries) << where;
      // The bridge dispatches on the name the gate split.
      EXPECT_EQ(verdict->extension_command.has_value(), std::string_view(c.identifier).starts_with("plugin:")) << where;
    } else {
      // The message quotes the identifier exactly as it was sent, bars included, and says nothing
      // of which check refused it.
      EXPECT_EQ(verdict.error(), "Command " + std::string(c.identifier) + " not allowed by ACL") << where;
    }
  }
}

// A local document is only as local as every document around it.
TEST(Gate, AFrameOfALocalPageInsideAnyOtherIsRemote) {
  const ShippedGate shipped;
  const std::string internal = permissions::internal_origin(false).href();
  // Written without a trailing slash, as origins are. The internal href ends in one, so the table
  // cuts off its last character to get the same form.
  const std::string dev = "http://localhost:5173";
  const struct {
    std::vector<std::string> ancestors;  // innermost first
    bool admitted;
  } cases[] = {
      {{}, true},
      {{dev}, true},
      {{dev, dev}, true},
      {{internal.substr(0, internal.size() - 1)}, true},
      {{"http://localhost:5174"}, false},
      {{"https://example.test"}, false},
      {{dev, "https://example.test"}, false},  // a local page framed in turn by a foreign one
      {{"null"}, false},
      {{""}, false},
      {{"not an origin"}, false},
  };
  // Address and security origin are local in every case, so the ancestor list alone decides the
  // result. One entry that is not local is enough to refuse, wherever it stands in the list, and
  // an empty or unparsable entry counts as not local.
  for (const auto& c : cases) {
    std::string where;
    for (const auto& ancestor : c.ancestors) where += ancestor + " ";
    const auto verdict = shipped.gate.decide({.window_label = "main", .webview_label = "main",
                                              .document_url = "http://localhost:5173/framed",
                                              .security_origin = dev, .ancestor_origins = c.ancestors},
                                             "plugin:app|version");
    EXPECT_EQ(verdict.has_value(), c.admitted) << where;
    // The same caller asks for an ungated command. Framing must take that away as well, not only
    // the granted plugin command.
    EXPECT_EQ(shipped.gate.decide({.window_label = "main", .webview_label = "main",
                                   .document_url = "http://localhost:5173/framed", .security_origin = dev,
                                   .ancestor_origins = c.ancestors},
                                  "hello")
                  .has_value(),
              c.admitted)
        << where;
  }
}

// The command ends at the second bar and the rest is dropped, so "plugin:app|version|x" gives app
// and version. That is also why the fetch command with "|more" behind it is admitted in the first
// table. Without any bar the whole remainder is the extension and the command is empty.
TEST(Gate, SplitsExtensionCommandsAtTheirBars) {
  const struct {
    std::string_view identifier;
    std::string_view extension;
    std::string_view command;
  } cases[] = {
      {"plugin:app|version", "app", "version"},
      {"plugin:app|version|x", "app", "version"},
      {"plugin:app", "app", ""},
      {"plugin:|x", "", "x"},
  };
  for (const auto& c : cases) {
    const auto name = permissions::split_command(c.identifier);
    EXPECT_EQ(name.extension, c.extension) << c.identifier;
    EXPECT_EQ(name.command, c.command) << c.identifier;
  }
}

}  // namespace
