// The event bus and the application listeners on their own: who hears what, removal, closed windows, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "shell/app_listeners.hpp"
#include "shell/event_bus.hpp"

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Messages one listener received.
struct Inbox {
  std::vector<json> messages;
  EventBus::Deliver deliver() {
    return [this](const EventMessage& message) {
      EXPECT_EQ(json::parse(message.text()), message.json());
      messages.push_back(message.json());
    };
  }
  AppListeners::Deliver app_deliver() {
    return [this](const json& message) { messages.push_back(message); };
  }
};

TEST(EventBus, ListenersReceiveEventIdAndPayloadOfTheirEventOnly) {
  EventBus bus;
  Inbox ready, other;
  // The third argument is the listener's owner. Empty braces make a native listener, which belongs
  // to no window.
  const auto id = bus.listen("ready", ListenerAddress::everything(), {}, ready.deliver()).value();
  bus.listen("other", ListenerAddress::everything(), {}, other.deliver());
  bus.emit("ready", {{"n", 1}});
  bus.emit("ready", nullptr);
  ASSERT_EQ(ready.messages.size(), 2u);
  EXPECT_EQ(ready.messages[0], (json{{"event", "ready"}, {"id", id}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(ready.messages[1]["payload"], nullptr);
  EXPECT_TRUE(other.messages.empty());
}

// The payload's text once for each listener reached may come to 64 MiB; past that the emit reaches nobody.
TEST(EventBus, AnEmitPastTheBytesItMayQueueReachesNobody) {
  const json mebibyte = std::string(1024 * 1024 - 2, 'x');  // 1 MiB as JSON text
  for (const auto& [listeners, refused] : {std::pair{64, false}, std::pair{65, true}}) {
    EventBus bus;
    Inbox inbox;
    for (int i = 0; i < listeners; ++i) bus.listen("big", ListenerAddress::everything(), {}, inbox.deliver());
    const auto sent = bus.emit("big", mebibyte);
    EXPECT_EQ(!sent, refused) << listeners;
    if (refused) {
      EXPECT_EQ(sent.error().message, "the event's payload of 1048576 bytes to 65 listeners is more than 67108864 bytes");
      EXPECT_TRUE(inbox.messages.empty());
    } else {
      EXPECT_EQ(inbox.messages.size(), 64u);
    }
  }
}

// Names and labels a listener keeps have a length limit.
TEST(EventBus, EventNamesAndLabelsAreBoundedInLength) {
  EXPECT_TRUE(check_event_name(std::string(256, 'a')));
  EXPECT_EQ(check_event_name(std::string(257, 'a')).error().message, "the event name is longer than 256 bytes");
  for (const json& target : {json(std::string(129, 'w')), json{{"kind", "Window"}, {"label", std::string(129, 'w')}}}) {
    EXPECT_EQ(EventTarget::from_json(target).error().message, "the label is longer than 128 bytes");
  }
  EXPECT_EQ(EventTarget::from_json(std::string(128, 'w')).value().label.size(), 128u);
}

TEST(EventBus, EmitToReachesTheListenersWhoseAddressAnswersToTheTarget) {
  using Kind = EventTarget::Kind;
  // The window and webview labels of "side" differ, which is what tells the two target kinds
  // apart: Window "side" is heard, Webview "side" is not, and Webview "panel" is. With "main"
  // alone, where both labels are equal, mixing them up would go unnoticed.
  const WebviewRef main{"main", "main", "document"}, side{"side", "panel", "document"};
  struct Row {
    ListenerAddress address;
    EventTarget target;
    bool hears;
  };
  // For a named address the labels must be equal, and the kinds must be equal too unless one of
  // them is AnyLabel. So Window "w" does not hear Webview "w", while AnyLabel "l" hears both
  // Window "l" and Webview "l". Labels are compared with regard to case, as the "Main" row shows.
  const Row rows[] = {
      {ListenerAddress::of(main), {Kind::Any, ""}, true},
      {ListenerAddress::of(main), {Kind::AnyLabel, "main"}, true},
      {ListenerAddress::of(main), {Kind::Window, "main"}, true},
      {ListenerAddress::of(main), {Kind::Webview, "main"}, true},
      {ListenerAddress::of(main), {Kind::AnyLabel, "other"}, false},
      {ListenerAddress::of(main), {Kind::Webview, "Main"}, false},
      {ListenerAddress::of(side), {Kind::Window, "side"}, true},
      {ListenerAddress::of(side), {Kind::Webview, "side"}, false},
      {ListenerAddress::of(side), {Kind::Webview, "panel"}, true},
      {ListenerAddress::of(side), {Kind::AnyLabel, "panel"}, true},
      {ListenerAddress::everything(), {Kind::Webview, "anything"}, true},
      {ListenerAddress::named({Kind::Window, "w"}), {Kind::Window, "w"}, true},
      {ListenerAddress::named({Kind::Window, "w"}), {Kind::Webview, "w"}, false},
      {ListenerAddress::named({Kind::Webview, "v"}), {Kind::AnyLabel, "v"}, true},
      {ListenerAddress::named({Kind::AnyLabel, "l"}), {Kind::Window, "l"}, true},
      {ListenerAddress::named({Kind::AnyLabel, "l"}), {Kind::Webview, "l"}, true},
      {ListenerAddress::named({Kind::AnyLabel, "l"}), {Kind::Webview, "m"}, false},
  };
  for (const auto& row : rows) {
    // A new bus for each row keeps the listeners of earlier rows out of the count.
    EventBus bus;
    Inbox inbox;
    bus.listen("e", row.address, {}, inbox.deliver());
    bus.emit_to(row.target, "e", 1);
    // The same target under another event name must add nothing, so a matching address never
    // stands in for a matching name.
    bus.emit_to(row.target, "not-e", 1);
    EXPECT_EQ(inbox.messages.size(), row.hears ? 1u : 0u)
        << "target kind " << static_cast<int>(row.target.kind) << " label " << row.target.label;
  }
}

TEST(EventBus, UnlistenStopsDeliveryAndNamesTheEvent) {
  EventBus bus;
  Inbox inbox;
  const auto id = bus.listen("e", ListenerAddress::everything(), {}, inbox.deliver()).value();
  // An id is removed only together with its own event. The refused attempt must leave the listener
  // in place, which the delivery of payload 1 proves.
  EXPECT_FALSE(bus.unlisten("f", id)) << "the id belongs to another event";
  bus.emit("e", 1);
  EXPECT_TRUE(bus.unlisten("e", id));
  EXPECT_FALSE(bus.unlisten("e", id));
  bus.emit("e", 2);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0]["payload"], 1);
}

// All three listeners have the same address and differ only in their owner, so removal must go by
// the owner's window and not by what a listener hears.
TEST(EventBus, AClosedWindowTakesItsListenersWithIt) {
  EventBus bus;
  Inbox main, side, native;
  bus.listen("e", ListenerAddress::everything(), {"main", "main", "document"}, main.deliver());
  bus.listen("e", ListenerAddress::everything(), {"side", "panel", "document"}, side.deliver());
  bus.listen("e", ListenerAddress::everything(), {}, native.deliver());
  bus.drop_window("main");
  bus.drop_window("");  // native listeners belong to no window
  bus.emit("e", 1);
  EXPECT_TRUE(main.messages.empty());
  EXPECT_EQ(side.messages.size(), 1u);
  EXPECT_EQ(native.messages.size(), 1u);
  EXPECT_EQ(bus.listener_count(), 2u);
}

TEST(EventBus, AListenerMayUseTheBusWhileBeingCalled) {
  EventBus bus;
  Inbox echoed;
  bus.listen("echo", ListenerAddress::everything(), {}, echoed.deliver());
  std::uint32_t self = 0;
  self = bus.listen("ping", ListenerAddress::everything(), {}, [&](const EventMessage& event) {
    const json message = event.json();
    bus.unlisten("ping", self);
    bus.emit("echo", message["payload"]);
  }).value();
  bus.emit("ping", "x");
  bus.emit("ping", "y");
  ASSERT_EQ(echoed.messages.size(), 1u);
  EXPECT_EQ(echoed.messages[0]["payload"], "x");
}

TEST(EventBus, EmittersOnManyThreadsReachEveryListenerOnce) {
  EventBus bus;
  constexpr int threads = 8, per_thread = 500;
  std::atomic<int> steady_count = 0;
  bus.listen("tick", ListenerAddress::everything(), {}, [&](const EventMessage&) { ++steady_count; });
  std::atomic<bool> done = false;
  // Meanwhile listeners come and go on another thread.
  std::thread churn([&] {
    while (!done) {
      const auto id = bus.listen("tick", ListenerAddress::everything(), {}, [](const EventMessage&) {}).value();
      bus.unlisten("tick", id);
    }
  });
  std::vector<std::thread> emitters;
  for (int t = 0; t < threads; ++t) {
    emitters.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) bus.emit_to({EventTarget::Kind::Any, ""}, "tick", t * per_thread + i);
    });
  }
  for (auto& emitter : emitters) emitter.join();
  done = true;
  churn.join();
  EXPECT_EQ(steady_count, threads * per_thread);
  EXPECT_EQ(bus.listener_count(), 1u);
}

// The four marks are `-`, `/`, `:` and `_`. Letters means ASCII letters, so "ü" is refused, as are
// the dot and the line feed.
TEST(EventNames, OnlyLettersDigitsAndFourMarks) {
  for (const std::string good : {"a", "Z9", "kelvo://ready", "update-progress", "a_b:c/d"}) {
    EXPECT_TRUE(check_event_name(good)) << good;
  }
  for (const std::string bad : {"", " ", "a b", "a.b", "ü", "a\n", "x?"}) {
    const auto checked = check_event_name(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error().message,
              "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and not be empty");
  }
}

TEST(EventTargets, ReadFromPageArguments) {
  using Kind = EventTarget::Kind;
  struct Row {
    json value;
    Kind kind;
    std::string label;
  };
  // A bare string is read as AnyLabel. In the other rows the second pair of braces makes the JSON
  // object and the innermost ones its key and value.
  const Row good[] = {
      {"main", Kind::AnyLabel, "main"},
      {{{"kind", "Any"}}, Kind::Any, ""},
      {{{"kind", "AnyLabel"}, {"label", "x"}}, Kind::AnyLabel, "x"},
      {{{"kind", "Window"}, {"label", "w"}}, Kind::Window, "w"},
      {{{"kind", "Webview"}, {"label", "v"}}, Kind::Webview, "v"},
  };
  for (const auto& row : good) {
    const auto target = EventTarget::from_json(row.value);
    ASSERT_TRUE(target) << row.value.dump();
    EXPECT_EQ(target->kind, row.kind);
    EXPECT_EQ(target->label, row.label);
  }
  // The kind is judged before the label: the "Tab" row has no label either, yet the unknown kind
  // is what gets reported.
  const std::pair<json, std::string> bad[] = {
      {5, "invalid type: integer `5`, expected a target label or map"},
      {json::object(), "missing field `kind`"},
      {{{"kind", "Tab"}}, "unknown variant `Tab`, expected one of `Any`, `AnyLabel`, `Window`, `Webview`"},
      {{{"kind", "Window"}}, "missing field `label`"},
      {{{"kind", "Window"}, {"label", 1}}, "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [value, text] : bad) {
    const auto target = EventTarget::from_json(value);
    ASSERT_FALSE(target) << value.dump();
    EXPECT_EQ(target.error().message, text);
  }
}

TEST(AppListeners, ExitProceedsAtOnceWithoutListeners) {
  AppListeners listeners;
  bool proceeded = false;
  // With nobody to wait for, the callback must run before announce_exit returns. The hour of grace
  // makes sure that a timer cannot be what sets the flag.
  listeners.announce_exit(3, std::chrono::hours(1), [&] { proceeded = true; });
  EXPECT_TRUE(proceeded);
}

TEST(AppListeners, ExitWaitsUntilEveryExitListenerIsRemovedOrItsWindowIsGone) {
  AppListeners listeners;
  Inbox main, side, theme;
  const auto main_id = listeners.add(AppEvent::ExitRequested, {"main", "main", "document"}, main.app_deliver()).value();
  listeners.add(AppEvent::ExitRequested, {"side", "side", "document"}, side.app_deliver());
  listeners.add(AppEvent::ThemeChanged, {"main", "main", "document"}, theme.app_deliver());
  int proceeded = 0;
  listeners.announce_exit(7, std::chrono::hours(1), [&] { ++proceeded; });
  listeners.announce_exit(8, std::chrono::hours(1), [&] { proceeded += 10; });  // only the first counts

  ASSERT_EQ(main.messages.size(), 1u);
  EXPECT_EQ(main.messages[0], (json{{"event", "exitRequested"}, {"id", main_id}, {"payload", {{"code", 7}}}}));
  EXPECT_EQ(side.messages.size(), 1u);
  EXPECT_TRUE(theme.messages.empty());

  EXPECT_FALSE(listeners.remove(AppEvent::ThemeChanged, main_id)) << "the id is an exit listener's";
  EXPECT_EQ(proceeded, 0);
  EXPECT_TRUE(listeners.remove(AppEvent::ExitRequested, main_id));
  EXPECT_EQ(proceeded, 0) << "the side window's listener still holds the exit";
  listeners.drop_window("side");
  EXPECT_EQ(proceeded, 1);
}

TEST(AppListeners, ExitGoesOnAfterTheGraceWhenAListenerNeverAnswers) {
  AppListeners listeners;
  Inbox silent;
  listeners.add(AppEvent::ExitRequested, {"main", "main", "document"}, silent.app_deliver());
  std::promise<std::thread::id> proceeded;
  listeners.announce_exit(1, std::chrono::milliseconds(0), [&] { proceeded.set_value(std::this_thread::get_id()); });
  auto on = proceeded.get_future();
  EXPECT_NE(on.get(), std::this_thread::get_id()) << "the timer goes on with the exit";
  EXPECT_EQ(silent.messages.size(), 1u);
}

TEST(AppListeners, ThemeChangesReachThemeListeners) {
  AppListeners listeners;
  Inbox theme, exit;
  const auto id = listeners.add(AppEvent::ThemeChanged, {"main", "main", "document"}, theme.app_deliver()).value();
  listeners.add(AppEvent::ExitRequested, {"main", "main", "document"}, exit.app_deliver());
  listeners.raise(AppEvent::ThemeChanged, {{"theme", "dark"}});
  ASSERT_EQ(theme.messages.size(), 1u);
  EXPECT_EQ(theme.messages[0], (json{{"event", "themeChanged"}, {"id", id}, {"payload", {{"theme", "dark"}}}}));
  EXPECT_TRUE(exit.messages.empty());
}

}  // namespace
}  // namespace kelvo::shell
