// The scripted runtime's objects, built from the SDK header's own C vtables: every slot starts as a stub that
// reports an unexpected call, then the slots the shell uses get real implementations, assigned through the
// typed vtable members so that the header checks their signatures.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "scripted_runtime.hpp"
#include "webview2_slot_names.hpp"

namespace kelvo::scripted_webview2 {
namespace {

// The runtime that the two entry points and the DevTools timer look up, since none of them is
// handed a pointer to one. The constructor stores itself here, so of two runtimes alive at once
// the one made last serves. While it is null, create_environment answers E_UNEXPECTED and
// browser_version answers ERROR_FILE_NOT_FOUND.
std::atomic<ScriptedRuntime*> serving{nullptr};

// Turns the program's UTF-16 text into the UTF-8 that the records hold. Null and empty text both
// come out empty, so a record cannot tell one from the other.
std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length of -1 makes the count include the terminator, so the result is one shorter: L"ab"
  // gives length 3 and a string of 2. A failed conversion gives 0 and so an empty string.
  std::string result(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  // This writes `length` bytes, one more than result.size(). The extra one is the terminating
  // zero, which lands on the string's own terminator.
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  return result;
}

// Out-texts go to the caller in task memory, which it frees with CoTaskMemFree.
HRESULT co_string(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The terminator is counted and copied with the text, so three characters take (3 + 1) * 2 = 8
  // bytes and even an empty text gives the caller a block to free.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// Answers a getter for a plain value: a null out pointer is refused, otherwise the value is
// stored. Both arguments must deduce the same T, so where they differ the caller names it, as in
// give<BOOL>(self.error_page, value) with a bool on one side and a BOOL* on the other.
template <class T>
HRESULT give(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// Null becomes the empty string, because building a std::wstring from a null pointer is undefined.
std::wstring wide(LPCWSTR text) { return text ? text : L""; }

// The runtime's '*' wildcard, as filters use it.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  // A greedy match that goes back only to the latest '*'. For "a*c" against "abbc": 'a' matches,
  // the star first takes nothing, 'c' fails on each 'b' and the star grows by one each time, until
  // 'c' meets the last character and both ends are reached together. Characters other than '*'
  // must be equal, case included.
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      // Remembers where the star is and the text position it stops at, first taking no characters
      // at all. A later star overwrites an earlier one, which need not be tried again.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::wstring_view::npos) {
      // A mismatch after a star: the star takes one character more and the pattern starts again
      // right behind it. As `resume` grows each time, the loop ends.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // The text is used up, so what is left of the pattern may be stars alone: "ab*" matches "ab",
  // while "abc" does not. An empty pattern matches just the empty text.
  return p == pattern.size();
}

}  // namespace

struct Fake;

// The COM face of a fake: what the program holds is a pointer to this, whose first member is the vtable.
struct Face {
  const void* lpVtbl;
  Fake* owner;
};

// Gets from an interface pointer back to the object behind it by reading the member after the
// vtable pointer. This holds for pointers the runtime gave out. An object of the program's own has
// no such member there, so callers taking a pointer from the program have to consider where it
// came from.
Fake* owner_of(const void* self) { return static_cast<const Face*>(self)->owner; }

// Handlers the program gave for one object's events, by event name.
struct Events {
  // One registered handler. The entry owns a reference on it, taken in add_handler and given back
  // by remove_handler or release_handlers, whichever comes first.
  struct Entry {
    std::string event;
    std::int64_t token;
    IUnknown* handler;
  };
  // Kept in the order of registration, which is the order `fire` calls them in.
  std::vector<Entry> entries;
};

// What one web view has: the test addresses one at a time, and the runtime's objects use their own.
struct View {
  // This and the three pointers after it are borrowed: State::fakes owns the objects. All four are
  // null until CreateCoreWebView2Controller makes them together, well before the creation
  // completes, so a non-null controller does not yet mean that the program has received it.
  Fake* controller = nullptr;
  Fake* webview = nullptr;
  Fake* settings = nullptr;
  Fake* profile = nullptr;
  std::vector<Fake*> frames;  // frame n is frames[n - 1]

  // Holds a reference from the creation call until complete_controller, the loss of the parent
  // window or the runtime's destructor lets go of it. While it is set a creation is under way, and
  // asking for another on this view is refused.
  IUnknown* controller_handler = nullptr;
  // What a pending completion answers: AddScriptToExecuteOnDocumentCreated, ExecuteScript or ClearBrowsingData.
  enum class Completion { added, executed, cleared };
  // The handler is kept as a bare IUnknown with one reference; `kind` is what tells
  // complete_scripts which handler interface to cast it back to.
  struct PendingScript {
    IUnknown* handler;
    Completion kind;
  };
  std::vector<PendingScript> pending_scripts;
  // Counts the navigations of the page and of its frames together. The later events of a
  // navigation report the value as it stands, so they carry the id of the one started last.
  std::uint64_t navigation_id = 0;
  // Where a navigation that started and was not cancelled is going. It moves into `source` when
  // the new content loads; empty means there is no address to commit.
  std::wstring pending_source;
  // A new web view's document is the empty one at about:blank until its first navigation commits.
  std::wstring source = L"about:blank";
  // The kind the next NavigationStarting reports (COREWEBVIEW2_NAVIGATION_KIND).
  int next_navigation_kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  // Messages posted and not yet delivered, with the address their document had when it posted them.
  struct HeldMessage {
    // 0 for the page itself, otherwise the number frame_created returned.
    int frame;
    std::wstring source;
    // Without a value the message is a JSON one and `json` is its content.
    std::optional<std::wstring> text;
    std::wstring json;
  };
  std::vector<HeldMessage> held_messages;
  // Once set, may_fire refuses the view's events, and calls on its controller, web view, settings,
  // profile and frames fail in Fake::enter.
  bool closed = false;
  bool closed_with_parent = false;  // by the runtime itself, when the parent window went
  bool closed_with_browser = false;  // by the runtime itself, as its browser process ended
  // Web views made one after another: the objects of an earlier one stay closed (their calls fail).
  int generation = 0;
  long controller_refusal = 0;  // what the pending controller creation completes with, whatever the script says
  bool controller_failed = false;  // the last controller's creation completed with a failure
  Fake* controller_environment = nullptr;  // the environment the pending or last controller was asked of
  HWND parent = nullptr;
  HWND host = nullptr;  // the runtime's own child window in the parent, as the real one keeps there
  struct Filter {
    std::wstring uri;
    // Compared for equality with a request's context, unless it is the value that stands for all
    // contexts.
    int context;
    // A bit mask: one bit in common with the request's source kind is enough for the filter to
    // match.
    int kinds;
  };
  std::vector<Filter> filters;
  // One entry for each deferred request whose deferral was completed, in the order of completion
  // rather than of the requests. An entry without a value means the program completed the deferral
  // without putting a response.
  std::vector<std::optional<Response>> responses_after_deferral;
};

// The active view's fields are State's own (its base); the others wait in `views`, the active one's slot
// there standing empty.
struct ScriptedRuntime::State : View {
  // Read at the moment of each call or completion, so a change made through script() in the middle
  // of a run counts from the next one.
  Script script;
  mutable std::mutex mutex;  // the records; the objects themselves live on the UI thread
  // The "call" records in the order they were made, across all views; first_index relies on that
  // order.
  std::vector<Call> calls;
  std::vector<std::string> unexpected;
  std::vector<std::string> violations;
  std::vector<std::string> other_problems;
  // Copied out under the mutex and called without it, see note().
  std::function<void(std::string_view, const Call&)> observer;
  // The arguments and the answer of the last environment creation, refused ones included. Guarded
  // by the mutex, as the records are.
  Creation creation;

  std::vector<Fake*> fakes;  // every object made, the runtime holding one reference on each
  Fake* environment = nullptr;

  // Set by an environment creation that is accepted and compared in may_fire. Until then it is 0,
  // which is no thread's id.
  DWORD ui_thread = 0;  // the environment creator's
  // Set while an environment creation waits for complete_environment. A second creation in that
  // time is refused and recorded as a problem.
  IUnknown* environment_handler = nullptr;
  // Shared by all views, so the ids "script-1", "script-2" and so on do not repeat within one
  // runtime.
  int next_script_id = 1;
  // One counter for all objects and events: a token used on the wrong object or for the wrong
  // event is not found there and shows up as a problem.
  std::int64_t next_token = 1;
  // The browser process the environments on one user data folder share, from the first web view made
  // until it ends; its options are those of the environment that started it.
  struct BrowserProcess {
    // Turned on by the first controller completed with success, and off when the last live web
    // view closes or when the process is made to exit. The three texts below mean something only
    // while it is on.
    bool running = false;
    std::wstring user_data_folder;
    std::wstring arguments;
    std::wstring language;
  } browser;
  int cleared_kinds = 0;  // what ClearBrowsingData asked of the profile the environments share
  // Each handler is held with one reference until complete_devtools_calls has invoked it or the
  // runtime is destroyed.
  std::vector<IUnknown*> pending_devtools;  // CallDevToolsProtocolMethod handlers, completed by a thread timer
  // 0 means no timer is running. Calls made before it fires share the one that is.
  UINT_PTR devtools_timer = 0;

  // Starts with one blank view, so the index 0 can be addressed before the program has created
  // anything. Views are appended and not taken out again, which keeps an index valid for the
  // runtime's life.
  std::vector<View> views{1};
  int active = 0;     // whose fields are State's now
  int addressed = 0;  // what the test's steps address: the web view made last, unless it chose another
  int depth = 0;      // of nested calls into the runtime's objects

  // The one place where records are made. "call" keeps the whole record, while the other kinds
  // keep just the method text, each in a list of its own; a kind that is none of the first three
  // ends up among the problems.
  void note(std::string_view kind, Call call) {
    // The observer is copied inside the lock and called after it is released. An observer that
    // reads the records through calls() or problems() takes the same mutex, which is not
    // recursive, and would otherwise deadlock.
    std::function<void(std::string_view, const Call&)> tell;
    {
      std::lock_guard lock(mutex);
      // Whatever view the caller filled in is overwritten by the active one, so a record made
      // while the wrong view is active is filed under that view.
      call.view = active;
      if (kind == "call") {
        calls.push_back(call);
      } else if (kind == "unexpected") {
        unexpected.push_back(call.method);
      } else if (kind == "violation") {
        violations.push_back(call.method);
      } else {
        other_problems.push_back(call.method);
      }
      tell = observer;
    }
    if (tell) tell(kind, call);
  }

  // Events are the runtime's to fire on its own thread, and only while the web view lives.
  bool may_fire(const char* what) {
    // No web view yet, or one already closed, is a quiet refusal without a record: the test's step
    // simply has no effect.
    if (webview == nullptr || closed) return false;
    // Here the caller at fault is the test, not the program: its steps must run on the thread that
    // created the environment. The record lands among the thread violations, where the test will
    // notice that the event was not fired.
    if (GetCurrentThreadId() != ui_thread) {
      note("violation", {std::string(what) + " fired off the UI thread", {}, 0});
      return false;
    }
    return true;
  }
};

using State = ScriptedRuntime::State;

// Makes `view`'s fields State's own, putting the active one's back in its slot.
void activate(State& state, int view) {
  // The active view's slot stands blank, so swapping it with itself has to be avoided; an index
  // out of range is ignored.
  if (view == state.active || view < 0 || view >= static_cast<int>(state.views.size())) return;
  // Two swaps around the one blank slot. Going from view 0 to view 2, the first puts view 0's
  // fields back in views[0] and leaves the blank in State, the second brings out views[2] and
  // leaves the blank there. References to fields such as state.frames name another view's data
  // after this.
  std::swap(static_cast<View&>(state), state.views[static_cast<std::size_t>(state.active)]);
  std::swap(static_cast<View&>(state), state.views[static_cast<std::size_t>(view)]);
  state.active = view;
}

// A call into one view's object works on that view (none: on the one addressed), and the test's steps find
// the view they address once the outermost call returns.
class ActiveView {
 public:
  // previous_ is read before the switch, which the order of the two members guarantees. A scope
  // like this is opened for each implemented slot through ENTER, for the host window's destruction
  // and for each view as a browser process ends.
  ActiveView(State& state, int view) : state_(state), previous_(state.active) {
    ++state_.depth;
    // -1 is the view of an environment, which belongs to none, and leaves the active one in place.
    activate(state_, view < 0 ? state_.active : view);
  }
  // A nested call gives its caller's view back. The outermost one goes to the addressed view
  // instead, which may have changed meanwhile: when a call that entered on view 0 has made view 1,
  // view 1 is active afterwards.
  ~ActiveView() {
    --state_.depth;
    activate(state_, state_.depth == 0 ? state_.addressed : previous_);
  }
  // A copy would run the destructor a second time and leave `depth` too low, so that an inner call
  // would count as the outermost.
  ActiveView(const ActiveView&) = delete;
  ActiveView& operator=(const ActiveView&) = delete;

 private:
  State& state_;
  int previous_;
};

// A web view made while the addressed one is live: the test addresses the new one from now on.
void add_view(State& state) {
  // The new slot starts with a View's defaults. Appending may move the whole vector, so no
  // reference to a slot may be kept across this call.
  state.views.emplace_back();
  state.addressed = static_cast<int>(state.views.size()) - 1;
  activate(state, state.addressed);
}

// Another view than the active one has a controller not closed.
bool other_view_live(const State& state) {
  // Reads the slots directly and skips the active index, whose slot is blank while the view's
  // fields are in State. The caller learns about the others without a switch.
  for (std::size_t i = 0; i < state.views.size(); ++i) {
    const View& view = state.views[i];
    if (static_cast<int>(i) != state.active && view.controller != nullptr && !view.closed) return true;
  }
  return false;
}

// The base of all the runtime's objects: the COM face, the reference count, the handlers and the
// checks made on entry. A call goes through the vtable slot to owner_of, then ENTER activates the
// object's view and calls enter(), and the slot's body does the rest. Releasing never frees an
// object; the runtime's destructor does that.
struct Fake {
  // An interface the object answers to in QueryInterface. The first version of an interface is
  // listed as not versioned, so that it is there even with an older runtime scripted.
  struct Iid {
    const IID* iid;
    bool versioned;  // refused by an older runtime
  };

  // The generation and the view are taken from State as it stands, so an object must be made while
  // the view it belongs to is active. ENTER sees to that for objects made inside a call.
  Fake(State& state_, const char* name_, const void* vtable_, std::vector<Iid> iids_, int frame_ = 0)
      : face{vtable_, this}, state(state_), name(name_), iids(std::move(iids_)), frame(frame_), generation(state_.generation), view(state_.active) {
    // The list is the owner. That is why event arguments can be made with `new` and the pointer
    // then dropped: they live until the runtime goes, however long the program keeps its own
    // pointer.
    state.fakes.push_back(this);
  }
  // The objects are deleted through Fake*, and responses and web resource arguments have
  // references to give back in their own destructors.
  virtual ~Fake() = default;

  // The address of `face` and not of the object: as the class has virtual functions, the object's
  // first word need not be the COM vtable.
  void* com() { return &face; }
  template <class Interface>
  Interface* as() {
    // One face serves all versions of an interface. The table behind it has the newest version's
    // type, and a COM interface's slots begin with those of the one it derives from, so an older
    // version sees a shorter view of the same table.
    return reinterpret_cast<Interface*>(&face);
  }

  // Every implemented slot starts here: the thread check, the record, and the scripted answer.
  HRESULT enter(std::string_view method, std::string text = {}) {
    // Checked first, before the state that belongs to the objects' thread is read. The call is
    // answered as a COM apartment would answer it, and is recorded as a violation but not among
    // the calls.
    if (GetCurrentThreadId() != thread) {
      state.note("violation", {std::string(method) + " on thread " + std::to_string(GetCurrentThreadId()) +
                                   ", made on " + std::to_string(thread), {}, frame});
      return RPC_E_WRONG_THREAD;
    }
    // The generation is needed beside `closed`: when a new web view takes over the same index,
    // `closed` goes back to false, and the number alone tells that this object belongs to the one
    // before.
    if (goes_with_controller && (state.closed || generation != state.generation)) {
      // WebView2.idl: "After running Close, most methods will fail". A program that calls on has lost track.
      state.note("problem", {std::string(method) + " after the web view was closed", {}, frame});
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    // Recorded before the scripted failure is looked up, so a call that is made to fail can still
    // be found in calls().
    state.note("call", {std::string(method), std::move(text), frame});
    // Looked up by the same full name as is recorded, "ICoreWebView2.Navigate" for example. ENTER
    // leaves the method for any value other than S_OK, so a scripted success code such as S_FALSE
    // ends it too, and an entry of S_OK lets it run.
    if (auto failure = state.script.failures.find(std::string(method)); failure != state.script.failures.end()) {
      return failure->second;
    }
    return S_OK;
  }

  // The out pointer is cleared before the answer is known, so that a refused caller is left with
  // null rather than with an old value. A query makes no record.
  HRESULT query(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const Iid& offered : iids) {
      // A versioned interface is refused while the script asks for an older runtime. As this is
      // read on each query, the program can be shown the old behaviour from any point on.
      if (IsEqualIID(iid, *offered.iid)) known = !(offered.versioned && state.script.older_runtime);
    }
    if (!known) return E_NOINTERFACE;
    // All interfaces share one count, so the reference taken for one may be released through
    // another.
    add_ref();
    *out = com();
    return S_OK;
  }
  // The prefix increment gives the new count, which is what AddRef returns.
  ULONG add_ref() { return static_cast<ULONG>(++references); }
  // The runtime's own reference keeps the count at 1 when the program has given all of its back. A
  // new object handed out once goes 1, 2 and back to 1; a further release reaches 0 and is
  // recorded as a problem, while the object itself stays.
  ULONG release() {
    const long left = --references;
    if (left < 1) state.note("problem", {std::string(name) + " released more often than referenced", {}, frame});
    // Kept from going negative, since a long of -1 would come out as a huge unsigned count.
    return static_cast<ULONG>(std::max(left, 0L));
  }

  // Both pointers are checked before anything changes, so a refused registration neither takes a
  // reference nor uses up a token.
  HRESULT add_handler(const char* event, void* handler, EventRegistrationToken* token) {
    if (handler == nullptr) return E_INVALIDARG;
    if (token == nullptr) return E_POINTER;
    // With the header's C interfaces the handler types are unrelated structs. They all begin with
    // IUnknown's slots, so the pointer can be kept and released as one.
    auto* unknown = static_cast<IUnknown*>(handler);
    IUnknown_AddRef(unknown);
    // The next token is handed out nowhere else, which lets the EVENT macro record its value
    // before this runs.
    token->value = state.next_token++;
    events.entries.push_back({event, token->value, unknown});
    return S_OK;
  }
  HRESULT remove_handler(const char* event, EventRegistrationToken token) {
    // Both must agree: a valid token of another event on the same object counts as unknown.
    auto found = std::find_if(events.entries.begin(), events.entries.end(),
                              [&](const Events::Entry& entry) { return entry.event == event && entry.token == token.value; });
    if (found == events.entries.end()) {
      // The runtime ignores an unknown token; a program that removes one twice has lost track of it.
      state.note("problem", {std::string(name) + ".remove_" + event + " with an unknown token", {}, frame});
      return S_OK;
    }
    // The entry goes before the reference does. The release may destroy the handler, and code that
    // runs then may come back to this object and change the list.
    IUnknown* handler = found->handler;
    events.entries.erase(found);
    IUnknown_Release(handler);
    return S_OK;
  }
  // Lets go of all handlers without calling them. Calling it again on an object without handlers
  // does nothing.
  void release_handlers() {
    // The list is emptied first and released from a local copy, so that a handler destroyed here
    // may remove others or look at the list without disturbing the loop.
    auto entries = std::move(events.entries);
    events.entries.clear();
    for (auto& entry : entries) IUnknown_Release(entry.handler);
  }

  // Runs `invoke` on each handler of `event`, in the order they were added; a handler removed meanwhile
  // is still held until its call returns.
  template <class Handler, class Invoke>
  void fire(const char* event, Invoke invoke) {
    // A snapshot, because a handler may add or remove registrations while it runs. One added
    // during the event waits for the next event; one removed by an earlier handler of the same
    // round is still called.
    std::vector<IUnknown*> handlers;
    for (auto& entry : events.entries) {
      if (entry.event == event) {
        IUnknown_AddRef(entry.handler);
        handlers.push_back(entry.handler);
      }
    }
    for (IUnknown* handler : handlers) {
      // The cast is right only if the caller names the handler interface that belongs to `event`;
      // nothing checks the pair.
      invoke(reinterpret_cast<Handler*>(handler));
      IUnknown_Release(handler);
    }
  }

  Face face;
  State& state;
  const char* name;
  // The thread the object was made on. Objects are compared with this and not with
  // State::ui_thread.
  DWORD thread = GetCurrentThreadId();
  std::atomic<long> references{1};  // the runtime's own
  std::vector<Iid> iids;
  // 0 for what belongs to the page, otherwise the frame's number. It goes into the object's
  // records, so that texts_of can select by frame.
  int frame;
  Events events;
  bool goes_with_controller = false;  // its calls fail once the controller is closed
  int generation;                     // of the web view it belongs to
  int view;                           // which that is; -1: none, such as an environment's
};

namespace {

// One function is generated for each slot of each table, so the name to report is known at compile
// time. It does not go through enter(): neither the closed state nor a scripted failure changes
// its answer.
template <const auto& Names, std::size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented(void* self) {
  // On x64 there is one calling convention and the caller cleans up: ignoring the arguments is safe.
  Fake* fake = owner_of(self);
  fake->state.note("unexpected", {Names[Slot], {}, fake->frame});
  return E_NOTIMPL;
}

// A vtable of the header's type whose every slot reports an unexpected call, IUnknown's slots excepted.
template <class Vtbl, const auto& Names>
Vtbl stub_vtable() {
  // A COM vtable in C form is a struct of function pointers, so its size gives the number of
  // slots.
  constexpr std::size_t count = sizeof(Vtbl) / sizeof(void*);
  static_assert(sizeof(Vtbl) % sizeof(void*) == 0);
  // Slots are matched to names by position. If the list and the header came from different SDKs,
  // each report after the first difference would name the wrong method; this stops the build
  // instead.
  static_assert(std::size(Names) == count, "the generated slot names and the header's vtable disagree");
  Vtbl table{};
  using Slot = HRESULT(STDMETHODCALLTYPE*)(void*);
  // Expands to one stub per index, in the order of the table.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const Slot slots[] = {&unimplemented<Names, I>...};
    // The members all have different function pointer types, so the stubs are copied over the
    // table as a block. The real implementations are assigned afterwards and replace single slots.
    std::memcpy(static_cast<void*>(&table), slots, sizeof slots);
  }(std::make_index_sequence<count>{});
  // Replaces the first three stubs, which would otherwise report each reference count change as
  // unexpected. A lambda without captures converts to the slot's own pointer type, and `This`
  // takes the interface type from it.
  table.QueryInterface = [](auto* This, REFIID iid, void** out) -> HRESULT { return owner_of(This)->query(iid, out); };
  table.AddRef = [](auto* This) -> ULONG { return owner_of(This)->add_ref(); };
  table.Release = [](auto* This) -> ULONG { return owner_of(This)->release(); };
  return table;
}

// Builds both names from the interface: ICoreWebView2Deferral gives the type
// ICoreWebView2DeferralVtbl and the list slot_names_ICoreWebView2DeferralVtbl.
#define STUBS(Interface) stub_vtable<Interface##Vtbl, slot_names_##Interface##Vtbl>()

// The implemented slot's object, after the thread check and the record; a scripted failure answers here.
#define ENTER(Type, method, text)                                        \
  const ActiveView entered_view(owner_of(This)->state, owner_of(This)->view); \
  auto& self = *static_cast<Type*>(owner_of(This));                      \
  if (const HRESULT entered = self.enter(method, text); entered != S_OK) \
  return entered

// Fills the add and remove slots of one event. The text recorded for an add is the token about to
// be given, so the add and the remove of one handler can be paired by their texts. `interface` is
// the name used in the records, the interface that brought the event in, while `table` has the
// type of the newest one.
#define EVENT(table, Type, interface, Event)                                                                       \
  table.add_##Event = [](auto* This, auto* handler, EventRegistrationToken* token) -> HRESULT {                   \
    ENTER(Type, interface ".add_" #Event, std::to_string(static_cast<Fake*>(owner_of(This))->state.next_token));  \
    return self.add_handler(#Event, handler, token);                                                               \
  };                                                                                                               \
  table.remove_##Event = [](auto* This, EventRegistrationToken token) -> HRESULT {                                 \
    ENTER(Type, interface ".remove_" #Event, std::to_string(token.value));                                         \
    return self.remove_handler(#Event, token);                                                                     \
  }

// Any non-zero BOOL is recorded as "1", so a program passing -1 for true reads the same as one
// passing TRUE.
const char* bool_text(BOOL value) { return value ? "1" : "0"; }

// A deferral handed out by event arguments; the event's outcome says whether it was still open.
struct Deferral final : Fake {
  // Made by DeferrableArgs::get_deferral the first time a handler asks for one.
  explicit Deferral(State& state_) : Fake(state_, "ICoreWebView2Deferral", &vtable(), {{&IID_ICoreWebView2Deferral, false}}) {}
  // DeferrableArgs::deferred reads this once the handlers have returned.
  bool completed = false;
  std::function<void()> on_complete;  // what the runtime does once the event's handling is finished
  // The pattern the objects below follow: the table is built on first use, starting from stubs,
  // and shared by all objects of the type. The reference stays valid until the process ends, so
  // its address can go into each face.
  static const ICoreWebView2DeferralVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Deferral);
      t.Complete = [](auto* This) -> HRESULT {
        ENTER(Deferral, "ICoreWebView2Deferral.Complete", "");
        // Marked before the work is done, so a second Complete fails and the work cannot run
        // twice, not even when the first is still inside it.
        if (std::exchange(self.completed, true)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // Runs with the deferral's own view active, as ENTER switched to it, so what it stores in
        // State goes to the view whose event was deferred. Empty if the event had nothing left to
        // do.
        if (auto finish = std::move(self.on_complete)) finish();
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// What the event arguments with GetDeferral have in common. Derived types bring their own vtable
// and forward that slot to get_deferral.
struct DeferrableArgs : Fake {
  using Fake::Fake;
  Deferral* deferral = nullptr;
  HRESULT get_deferral(ICoreWebView2Deferral** out) {
    if (out == nullptr) return E_POINTER;
    // All handlers of one event share one deferral. The first Complete finishes the event, and a
    // Complete after that is answered with ERROR_INVALID_STATE.
    if (deferral == nullptr) deferral = new Deferral(state);
    // The caller's reference, beside the one the runtime has held since the object was made.
    deferral->add_ref();
    *out = deferral->as<ICoreWebView2Deferral>();
    return S_OK;
  }
  // Asked after the handlers have returned. A deferral taken and completed inside a handler does
  // not count, as the event is then already finished.
  [[nodiscard]] bool deferred() const { return deferral != nullptr && !deferral->completed; }
};

// ---- Settings: properties with the runtime's defaults.

struct Flag {
  // A boolean setting: the name its put slot is recorded under, and its value in new settings.
  const char* put;
  BOOL initial;
};
// The position is the key: put_flag<N>, get_flag<N> and Settings::values use it as an index, and
// accelerator_key_pressed reads entry 9 by number. An entry put in the middle shifts all after it,
// so a new one belongs at the end with its own pair of slots.
constexpr Flag flags[] = {
    {"ICoreWebView2Settings.put_IsScriptEnabled", TRUE},
    {"ICoreWebView2Settings.put_IsWebMessageEnabled", TRUE},
    {"ICoreWebView2Settings.put_AreDefaultScriptDialogsEnabled", TRUE},
    {"ICoreWebView2Settings.put_IsStatusBarEnabled", TRUE},
    {"ICoreWebView2Settings.put_AreDevToolsEnabled", TRUE},
    {"ICoreWebView2Settings.put_AreDefaultContextMenusEnabled", TRUE},
    {"ICoreWebView2Settings.put_AreHostObjectsAllowed", TRUE},
    {"ICoreWebView2Settings.put_IsZoomControlEnabled", TRUE},
    {"ICoreWebView2Settings.put_IsBuiltInErrorPageEnabled", TRUE},
    {"ICoreWebView2Settings3.put_AreBrowserAcceleratorKeysEnabled", TRUE},
    {"ICoreWebView2Settings4.put_IsPasswordAutosaveEnabled", FALSE},
    {"ICoreWebView2Settings4.put_IsGeneralAutofillEnabled", TRUE},
    {"ICoreWebView2Settings5.put_IsPinchZoomEnabled", TRUE},
    {"ICoreWebView2Settings6.put_IsSwipeNavigationEnabled", TRUE},
    {"ICoreWebView2Settings8.put_IsReputationCheckingRequired", TRUE},
    {"ICoreWebView2Settings9.put_IsNonClientRegionSupportEnabled", FALSE},
};
constexpr std::size_t flag_count = std::size(flags);

// The getter's record name from the setter's: "ICoreWebView2Settings.put_IsScriptEnabled" gives
// "ICoreWebView2Settings.get_IsScriptEnabled".
std::string getter_of(const char* put) {
  std::string name = put;
  // Needs ".put_" in the name. Without it find returns npos and replace throws std::out_of_range.
  name.replace(name.find(".put_"), 5, ".get_");
  return name;
}

// One object for all nine versions of the settings interface. The slots are recorded under the
// version that brought them in, so a failure can be scripted for a single property by that name.
struct Settings final : Fake {
  explicit Settings(State& state_)
      : Fake(state_, "ICoreWebView2Settings", &vtable(),
             {{&IID_ICoreWebView2Settings, false}, {&IID_ICoreWebView2Settings2, true}, {&IID_ICoreWebView2Settings3, true},
              {&IID_ICoreWebView2Settings4, true}, {&IID_ICoreWebView2Settings5, true}, {&IID_ICoreWebView2Settings6, true},
              {&IID_ICoreWebView2Settings7, true}, {&IID_ICoreWebView2Settings8, true}, {&IID_ICoreWebView2Settings9, true}}) {
    // Copied for each object, so each web view starts from the defaults again.
    for (std::size_t i = 0; i < flag_count; ++i) values[i] = flags[i].initial;
    goes_with_controller = true;
  }
  // Parallel to `flags`: values[i] belongs to flags[i].
  BOOL values[flag_count];
  // Stands until the program puts its own. Nothing here derives it from the scripted browser
  // version.
  std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/131.0.2903.70";
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS hidden_pdf_items = COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE;

  // One pair of templates serves all boolean settings; F selects both the value and the recorded
  // name, so the two cannot drift apart. The interface parameter is the newest version, as the
  // table's slots are typed for that.
  template <std::size_t F>
  static HRESULT STDMETHODCALLTYPE put_flag(ICoreWebView2Settings9* This, BOOL value) {
    ENTER(Settings, flags[F].put, bool_text(value));
    // Stored as exactly TRUE or FALSE, so the getter returns one of these whatever non-zero value
    // was put.
    self.values[F] = value ? TRUE : FALSE;
    return S_OK;
  }
  template <std::size_t F>
  static HRESULT STDMETHODCALLTYPE get_flag(ICoreWebView2Settings9* This, BOOL* value) {
    // Reading a setting is a call of its own, with its own name for a scripted failure.
    ENTER(Settings, getter_of(flags[F].put), "");
    return give(self.values[F], value);
  }

  static const ICoreWebView2Settings9Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Settings9);
      // From here to the last pair the numbers must follow the order of `flags`. The compiler
      // cannot notice two swapped numbers, since all these slots have the same two signatures.
      t.put_IsScriptEnabled = &put_flag<0>, t.get_IsScriptEnabled = &get_flag<0>;
      t.put_IsWebMessageEnabled = &put_flag<1>, t.get_IsWebMessageEnabled = &get_flag<1>;
      t.put_AreDefaultScriptDialogsEnabled = &put_flag<2>, t.get_AreDefaultScriptDialogsEnabled = &get_flag<2>;
      t.put_IsStatusBarEnabled = &put_flag<3>, t.get_IsStatusBarEnabled = &get_flag<3>;
      t.put_AreDevToolsEnabled = &put_flag<4>, t.get_AreDevToolsEnabled = &get_flag<4>;
      t.put_AreDefaultContextMenusEnabled = &put_flag<5>, t.get_AreDefaultContextMenusEnabled = &get_flag<5>;
      t.put_AreHostObjectsAllowed = &put_flag<6>, t.get_AreHostObjectsAllowed = &get_flag<6>;
      t.put_IsZoomControlEnabled = &put_flag<7>, t.get_IsZoomControlEnabled = &get_flag<7>;
      t.put_IsBuiltInErrorPageEnabled = &put_flag<8>, t.get_IsBuiltInErrorPageEnabled = &get_flag<8>;
      // accelerator_key_pressed takes a key's default from this value, by the same number.
      t.put_AreBrowserAcceleratorKeysEnabled = &put_flag<9>, t.get_AreBrowserAcceleratorKeysEnabled = &get_flag<9>;
      t.put_IsPasswordAutosaveEnabled = &put_flag<10>, t.get_IsPasswordAutosaveEnabled = &get_flag<10>;
      t.put_IsGeneralAutofillEnabled = &put_flag<11>, t.get_IsGeneralAutofillEnabled = &get_flag<11>;
      t.put_IsPinchZoomEnabled = &put_flag<12>, t.get_IsPinchZoomEnabled = &get_flag<12>;
      t.put_IsSwipeNavigationEnabled = &put_flag<13>, t.get_IsSwipeNavigationEnabled = &get_flag<13>;
      t.put_IsReputationCheckingRequired = &put_flag<14>, t.get_IsReputationCheckingRequired = &get_flag<14>;
      t.put_IsNonClientRegionSupportEnabled = &put_flag<15>, t.get_IsNonClientRegionSupportEnabled = &get_flag<15>;
      t.put_UserAgent = [](auto* This, LPCWSTR value) -> HRESULT {
        // Null is recorded and stored as the empty text instead of being refused.
        ENTER(Settings, "ICoreWebView2Settings2.put_UserAgent", narrow(value));
        self.user_agent = wide(value);
        return S_OK;
      };
      t.get_UserAgent = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(Settings, "ICoreWebView2Settings2.get_UserAgent", "");
        return co_string(self.user_agent, value);
      };
      t.put_HiddenPdfToolbarItems = [](auto* This, COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) -> HRESULT {
        ENTER(Settings, "ICoreWebView2Settings7.put_HiddenPdfToolbarItems", std::to_string(value));
        self.hidden_pdf_items = value;
        return S_OK;
      };
      t.get_HiddenPdfToolbarItems = [](auto* This, COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) -> HRESULT {
        ENTER(Settings, "ICoreWebView2Settings7.get_HiddenPdfToolbarItems", "");
        return give(self.hidden_pdf_items, value);
      };
      return t;
    }();
    return table;
  }
};

void keep_script_handler(State& state, void* handler, State::Completion kind);
void keep_devtools_handler(State& state, void* handler);

// A setting's value now, by its put slot's name.
BOOL setting(const State& state, std::string_view put) {
  // Compares names and not positions, so the callers here do not depend on the order of `flags`.
  // It needs the active view to have settings, which holds after may_fire, as they are made
  // together with the web view.
  for (std::size_t i = 0; i < flag_count; ++i) {
    if (put == flags[i].put) return static_cast<const Settings*>(state.settings)->values[i];
  }
  // An unknown name reads as a setting that is off, so a misspelt name at a call goes unnoticed.
  return FALSE;
}

// The profile as one web view sees it. The colour scheme is kept in this object, while the kinds
// of data cleared are added up in State for all views.
struct Profile final : Fake {
  explicit Profile(State& state_)
      : Fake(state_, "ICoreWebView2Profile", &vtable(),
             {{&IID_ICoreWebView2Profile, false}, {&IID_ICoreWebView2Profile2, true}, {&IID_ICoreWebView2Profile3, true},
              {&IID_ICoreWebView2Profile4, true}, {&IID_ICoreWebView2Profile5, true}, {&IID_ICoreWebView2Profile6, true},
              {&IID_ICoreWebView2Profile7, true}, {&IID_ICoreWebView2Profile8, true}, {&IID_ICoreWebView2Profile9, true}}) {
    goes_with_controller = true;
  }
  // Stored and given back; no event or answer elsewhere depends on it.
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;

  static const ICoreWebView2Profile9Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Profile9);
      t.put_PreferredColorScheme = [](auto* This, COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) -> HRESULT {
        ENTER(Profile, "ICoreWebView2Profile.put_PreferredColorScheme", std::to_string(value));
        self.scheme = value;
        return S_OK;
      };
      t.get_PreferredColorScheme = [](auto* This, COREWEBVIEW2_PREFERRED_COLOR_SCHEME* value) -> HRESULT {
        ENTER(Profile, "ICoreWebView2Profile.get_PreferredColorScheme", "");
        return give(self.scheme, value);
      };
      t.ClearBrowsingData = [](auto* This, COREWEBVIEW2_BROWSING_DATA_KINDS kinds,
                               ICoreWebView2ClearBrowsingDataCompletedHandler* handler) -> HRESULT {
        ENTER(Profile, "ICoreWebView2Profile2.ClearBrowsingData", std::to_string(static_cast<int>(kinds)));
        // Adds to what earlier calls asked for: kinds 1 in one call and 4 in the next leave 5.
        // Recorded when asked, before the clearing completes and whatever status it then completes
        // with.
        self.state.cleared_kinds |= static_cast<int>(kinds);
        // The call returns before anything is cleared; complete_scripts invokes the handler later
        // with the script's clearing_status.
        keep_script_handler(self.state, handler, State::Completion::cleared);
        return S_OK;
      };
      t.get_ProfileName = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(Profile, "ICoreWebView2Profile.get_ProfileName", "");
        return co_string(L"Default", value);
      };
      t.get_IsInPrivateModeEnabled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(Profile, "ICoreWebView2Profile.get_IsInPrivateModeEnabled", "");
        return give(FALSE, value);
      };
      return t;
    }();
    return table;
  }
};

// ---- Event arguments.

struct WebMessageArgs final : Fake {
  // Serves the page's messages and a frame's alike; for a frame, `frame_` files the reads of it
  // under that frame's number.
  WebMessageArgs(State& state_, std::wstring source_, std::optional<std::wstring> text_, std::wstring json_, int frame_)
      : Fake(state_, "ICoreWebView2WebMessageReceivedEventArgs", &vtable(),
             {{&IID_ICoreWebView2WebMessageReceivedEventArgs, false}, {&IID_ICoreWebView2WebMessageReceivedEventArgs2, true}},
             frame_),
        source(std::move(source_)), text(std::move(text_)), json(std::move(json_)) {}
  std::wstring source;
  std::optional<std::wstring> text;
  std::wstring json;

  static const ICoreWebView2WebMessageReceivedEventArgs2Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebMessageReceivedEventArgs2);
      t.get_Source = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebMessageArgs, "ICoreWebView2WebMessageReceivedEventArgs.get_Source", "");
        return co_string(self.source, value);
      };
      t.get_WebMessageAsJson = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebMessageArgs, "ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson", "");
        // A JSON message is passed through as the test wrote it, without being parsed.
        if (!self.text) return co_string(self.json, value);
        // A string message as JSON: the runtime quotes it.
        std::wstring quoted = L"\"";
        // A backslash goes in front of each quote and each backslash, so the five-character text
        // a"b\c comes out as "a\"b\\c" with quotes around it.
        for (wchar_t c : *self.text) {
          if (c == L'"' || c == L'\\') quoted += L'\\';
          quoted += c;
        }
        return co_string(quoted + L"\"", value);
      };
      t.TryGetWebMessageAsString = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebMessageArgs, "ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString", "");
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // For a JSON message there is no string to give. The out pointer is already null by then,
        // so a caller that frees it regardless frees nothing.
        return self.text ? co_string(*self.text, value) : E_INVALIDARG;
      };
      return t;
    }();
    return table;
  }
};

// Used for the page and for frames. `id` is the view's latest navigation, which matches the id
// from NavigationStarting as long as no other navigation has started since.
struct ContentLoadingArgs final : Fake {
  ContentLoadingArgs(State& state_, bool error_page_, std::uint64_t id_, int frame_)
      : Fake(state_, "ICoreWebView2ContentLoadingEventArgs", &vtable(), {{&IID_ICoreWebView2ContentLoadingEventArgs, false}},
             frame_),
        error_page(error_page_), id(id_) {}
  bool error_page;
  std::uint64_t id;
  static const ICoreWebView2ContentLoadingEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2ContentLoadingEventArgs);
      t.get_IsErrorPage = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(ContentLoadingArgs, "ICoreWebView2ContentLoadingEventArgs.get_IsErrorPage", "");
        return give<BOOL>(self.error_page, value);
      };
      t.get_NavigationId = [](auto* This, UINT64* value) -> HRESULT {
        ENTER(ContentLoadingArgs, "ICoreWebView2ContentLoadingEventArgs.get_NavigationId", "");
        return give<UINT64>(self.id, value);
      };
      return t;
    }();
    return table;
  }
};

struct SourceChangedArgs final : Fake {
  explicit SourceChangedArgs(State& state_)
      : Fake(state_, "ICoreWebView2SourceChangedEventArgs", &vtable(),
             {{&IID_ICoreWebView2SourceChangedEventArgs, false}}) {}
  static const ICoreWebView2SourceChangedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2SourceChangedEventArgs);
      t.get_IsNewDocument = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(SourceChangedArgs, "ICoreWebView2SourceChangedEventArgs.get_IsNewDocument", "");
        // source_changed is fired as a new document commits, so this does not vary. Moves within
        // one document are not played.
        return give<BOOL>(TRUE, value);
      };
      return t;
    }();
    return table;
  }
};

// Carries just the navigation's id, taken when the event is fired.
struct DomContentLoadedArgs final : Fake {
  DomContentLoadedArgs(State& state_, std::uint64_t id_, int frame_)
      : Fake(state_, "ICoreWebView2DOMContentLoadedEventArgs", &vtable(),
             {{&IID_ICoreWebView2DOMContentLoadedEventArgs, false}}, frame_),
        id(id_) {}
  std::uint64_t id;
  static const ICoreWebView2DOMContentLoadedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2DOMContentLoadedEventArgs);
      t.get_NavigationId = [](auto* This, UINT64* value) -> HRESULT {
        ENTER(DomContentLoadedArgs, "ICoreWebView2DOMContentLoadedEventArgs.get_NavigationId", "");
        return give<UINT64>(self.id, value);
      };
      return t;
    }();
    return table;
  }
};

// Request headers in the order given, open to change by the program. The object is made by its
// owner on first use and kept, so a header set through one pointer is seen through the next.
struct RequestHeaders final : Fake {
  explicit RequestHeaders(State& state_)
      : Fake(state_, "ICoreWebView2HttpRequestHeaders", &vtable(), {{&IID_ICoreWebView2HttpRequestHeaders, false}}) {}
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  // The first header of that name, letter case aside, as HTTP treats header names. A null name
  // finds nothing.
  auto find(LPCWSTR wanted) {
    return std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
      return wanted != nullptr && _wcsicmp(header.first.c_str(), wanted) == 0;
    });
  }
  static const ICoreWebView2HttpRequestHeadersVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2HttpRequestHeaders);
      t.GetHeader = [](auto* This, LPCWSTR name, LPWSTR* value) -> HRESULT {
        ENTER(RequestHeaders, "ICoreWebView2HttpRequestHeaders.GetHeader", narrow(name));
        auto found = self.find(name);
        // A missing header is an error here and leaves the out pointer untouched; Contains is the
        // way to ask without one.
        if (found == self.headers.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return co_string(found->second, value);
      };
      t.Contains = [](auto* This, LPCWSTR name, BOOL* value) -> HRESULT {
        ENTER(RequestHeaders, "ICoreWebView2HttpRequestHeaders.Contains", narrow(name));
        return give<BOOL>(self.find(name) != self.headers.end(), value);
      };
      t.SetHeader = [](auto* This, LPCWSTR name, LPCWSTR value) -> HRESULT {
        ENTER(RequestHeaders, "ICoreWebView2HttpRequestHeaders.SetHeader", narrow(name) + ": " + narrow(value));
        // An existing header keeps its place and the spelling of its name, and gets the new value.
        // Otherwise the header is added at the end.
        if (auto found = self.find(name); found != self.headers.end()) {
          found->second = wide(value);
        } else {
          self.headers.emplace_back(wide(name), wide(value));
        }
        return S_OK;
      };
      t.RemoveHeader = [](auto* This, LPCWSTR name) -> HRESULT {
        ENTER(RequestHeaders, "ICoreWebView2HttpRequestHeaders.RemoveHeader", narrow(name));
        // Removing a header that is not there also succeeds.
        if (auto found = self.find(name); found != self.headers.end()) self.headers.erase(found);
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// The answer sheet of one navigation. For a frame the same object goes first to the frame's
// handlers and then to the web view's, so a cancel put by one is seen by the other. What stands in
// `cancel` after the last handler decides.
struct NavigationStartingArgs final : Fake {
  NavigationStartingArgs(State& state_, std::wstring uri_, bool user_initiated_, bool redirected_, std::uint64_t id_, int frame_)
      : Fake(state_, "ICoreWebView2NavigationStartingEventArgs", &vtable(),
             {{&IID_ICoreWebView2NavigationStartingEventArgs, false},
              {&IID_ICoreWebView2NavigationStartingEventArgs2, true},
              {&IID_ICoreWebView2NavigationStartingEventArgs3, true}},
             frame_),
        uri(std::move(uri_)), user_initiated(user_initiated_), redirected(redirected_), id(id_) {}
  std::wstring uri;
  bool user_initiated, redirected;
  std::uint64_t id;
  // navigation_starting overwrites this for the page right after making the object; a frame's
  // navigation keeps the value here.
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  BOOL cancel = FALSE;
  // Made at the first request for it. Nothing is filled in, so the program starts from an empty
  // list.
  RequestHeaders* headers = nullptr;
  // The further ancestors the program allows; kept to be read back and visible to a test in the
  // call's record.
  std::wstring ancestors;
  static const ICoreWebView2NavigationStartingEventArgs3Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2NavigationStartingEventArgs3);
      t.get_Uri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_Uri", "");
        return co_string(self.uri, value);
      };
      t.get_IsUserInitiated = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated", "");
        return give<BOOL>(self.user_initiated, value);
      };
      t.get_IsRedirected = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_IsRedirected", "");
        return give<BOOL>(self.redirected, value);
      };
      t.get_RequestHeaders = [](auto* This, ICoreWebView2HttpRequestHeaders** value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_RequestHeaders", "");
        if (value == nullptr) return E_POINTER;
        if (self.headers == nullptr) self.headers = new RequestHeaders(self.state);
        self.headers->add_ref();
        *value = self.headers->template as<ICoreWebView2HttpRequestHeaders>();
        return S_OK;
      };
      t.get_Cancel = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_Cancel", "");
        return give(self.cancel, value);
      };
      t.put_Cancel = [](auto* This, BOOL value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.put_Cancel", bool_text(value));
        // Stored as given; the outcome counts anything other than FALSE as cancelled.
        self.cancel = value;
        return S_OK;
      };
      t.get_NavigationId = [](auto* This, UINT64* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs.get_NavigationId", "");
        return give<UINT64>(self.id, value);
      };
      t.get_AdditionalAllowedFrameAncestors = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs2.get_AdditionalAllowedFrameAncestors", "");
        return co_string(self.ancestors, value);
      };
      t.put_AdditionalAllowedFrameAncestors = [](auto* This, LPCWSTR value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs2.put_AdditionalAllowedFrameAncestors",
              narrow(value));
        self.ancestors = wide(value);
        return S_OK;
      };
      t.get_NavigationKind = [](auto* This, COREWEBVIEW2_NAVIGATION_KIND* value) -> HRESULT {
        ENTER(NavigationStartingArgs, "ICoreWebView2NavigationStartingEventArgs3.get_NavigationKind", "");
        return give(self.kind, value);
      };
      return t;
    }();
    return table;
  }
};

// Success, error status and HTTP status are independent, and it is for the caller to give a
// combination that makes sense: navigate_answered with 404 sends success false, error 0 and status
// 404.
struct NavigationCompletedArgs final : Fake {
  NavigationCompletedArgs(State& state_, bool success_, int error_, int http_status_, std::uint64_t id_, int frame_)
      : Fake(state_, "ICoreWebView2NavigationCompletedEventArgs", &vtable(),
             {{&IID_ICoreWebView2NavigationCompletedEventArgs, false},
              {&IID_ICoreWebView2NavigationCompletedEventArgs2, true}},
             frame_),
        success(success_), error(error_), http_status(http_status_), id(id_) {}
  bool success;
  int error, http_status;
  std::uint64_t id;
  static const ICoreWebView2NavigationCompletedEventArgs2Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2NavigationCompletedEventArgs2);
      t.get_IsSuccess = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NavigationCompletedArgs, "ICoreWebView2NavigationCompletedEventArgs.get_IsSuccess", "");
        return give<BOOL>(self.success, value);
      };
      t.get_WebErrorStatus = [](auto* This, COREWEBVIEW2_WEB_ERROR_STATUS* value) -> HRESULT {
        ENTER(NavigationCompletedArgs, "ICoreWebView2NavigationCompletedEventArgs.get_WebErrorStatus", "");
        return give(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(self.error), value);
      };
      t.get_NavigationId = [](auto* This, UINT64* value) -> HRESULT {
        ENTER(NavigationCompletedArgs, "ICoreWebView2NavigationCompletedEventArgs.get_NavigationId", "");
        return give<UINT64>(self.id, value);
      };
      t.get_HttpStatusCode = [](auto* This, int* value) -> HRESULT {
        ENTER(NavigationCompletedArgs, "ICoreWebView2NavigationCompletedEventArgs2.get_HttpStatusCode", "");
        return give(self.http_status, value);
      };
      return t;
    }();
    return table;
  }
};

// The numbers come from the test as ints and are turned into the SDK's enums in the getters,
// unchecked.
struct ProcessFailedArgs final : Fake {
  ProcessFailedArgs(State& state_, int kind_, int reason_, int exit_code_)
      : Fake(state_, "ICoreWebView2ProcessFailedEventArgs", &vtable(),
             {{&IID_ICoreWebView2ProcessFailedEventArgs, false}, {&IID_ICoreWebView2ProcessFailedEventArgs2, true},
              {&IID_ICoreWebView2ProcessFailedEventArgs3, true}}),
        kind(kind_), reason(reason_), exit_code(exit_code_) {}
  int kind, reason, exit_code;
  static const ICoreWebView2ProcessFailedEventArgs4Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2ProcessFailedEventArgs4);
      t.get_ProcessFailedKind = [](auto* This, COREWEBVIEW2_PROCESS_FAILED_KIND* value) -> HRESULT {
        ENTER(ProcessFailedArgs, "ICoreWebView2ProcessFailedEventArgs.get_ProcessFailedKind", "");
        return give(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(self.kind), value);
      };
      t.get_Reason = [](auto* This, COREWEBVIEW2_PROCESS_FAILED_REASON* value) -> HRESULT {
        ENTER(ProcessFailedArgs, "ICoreWebView2ProcessFailedEventArgs2.get_Reason", "");
        return give(static_cast<COREWEBVIEW2_PROCESS_FAILED_REASON>(self.reason), value);
      };
      t.get_ExitCode = [](auto* This, int* value) -> HRESULT {
        ENTER(ProcessFailedArgs, "ICoreWebView2ProcessFailedEventArgs2.get_ExitCode", "");
        return give(self.exit_code, value);
      };
      t.get_ProcessDescription = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(ProcessFailedArgs, "ICoreWebView2ProcessFailedEventArgs2.get_ProcessDescription", "");
        // An empty text, not null: the caller still receives a block of task memory to free.
        return co_string(L"", value);
      };
      t.get_FailureSourceModulePath = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(ProcessFailedArgs, "ICoreWebView2ProcessFailedEventArgs3.get_FailureSourceModulePath", "");
        return co_string(L"", value);
      };
      return t;
    }();
    return table;
  }
};

// One object is handed to the handlers of all environments on the folder.
struct BrowserExitArgs final : Fake {
  BrowserExitArgs(State& state_, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_)
      : Fake(state_, "ICoreWebView2BrowserProcessExitedEventArgs", &vtable(),
             {{&IID_ICoreWebView2BrowserProcessExitedEventArgs, false}}),
        kind(kind_) {}
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind;
  static const ICoreWebView2BrowserProcessExitedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2BrowserProcessExitedEventArgs);
      t.get_BrowserProcessExitKind = [](auto* This, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) -> HRESULT {
        ENTER(BrowserExitArgs, "ICoreWebView2BrowserProcessExitedEventArgs.get_BrowserProcessExitKind", "");
        return give(self.kind, value);
      };
      t.get_BrowserProcessId = [](auto* This, UINT32* value) -> HRESULT {
        ENTER(BrowserExitArgs, "ICoreWebView2BrowserProcessExitedEventArgs.get_BrowserProcessId", "");
        // The same number as WebView's get_BrowserProcessId answers, so a program that compares
        // the two finds its own process.
        return give(static_cast<UINT32>(4242), value);
      };
      return t;
    }();
    return table;
  }
};

// Announces a frame that frame_created has already entered in the view's list. The pointer is
// borrowed, and each get_Frame gives the caller a reference of its own.
struct FrameCreatedArgs final : Fake {
  FrameCreatedArgs(State& state_, Fake* created_)
      : Fake(state_, "ICoreWebView2FrameCreatedEventArgs", &vtable(), {{&IID_ICoreWebView2FrameCreatedEventArgs, false}}),
        created(created_) {}
  Fake* created;
  static const ICoreWebView2FrameCreatedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2FrameCreatedEventArgs);
      t.get_Frame = [](auto* This, ICoreWebView2Frame** value) -> HRESULT {
        ENTER(FrameCreatedArgs, "ICoreWebView2FrameCreatedEventArgs.get_Frame", "");
        if (value == nullptr) return E_POINTER;
        self.created->add_ref();
        *value = self.created->template as<ICoreWebView2Frame>();
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// What the program decides about a new window ends up in `handled` and `new_window`, which
// new_window_requested reads back after the handlers.
struct NewWindowArgs final : DeferrableArgs {
  NewWindowArgs(State& state_, std::wstring uri_, bool user_initiated_, std::wstring name_)
      : DeferrableArgs(state_, "ICoreWebView2NewWindowRequestedEventArgs", &vtable(),
                       {{&IID_ICoreWebView2NewWindowRequestedEventArgs, false},
                        {&IID_ICoreWebView2NewWindowRequestedEventArgs2, true},
                        {&IID_ICoreWebView2NewWindowRequestedEventArgs3, true}}),
        uri(std::move(uri_)), user_initiated(user_initiated_), window_name(std::move(name_)) {}
  std::wstring uri;
  bool user_initiated;
  std::wstring window_name;
  BOOL handled = FALSE;
  ICoreWebView2* new_window = nullptr;  // not held: only whether one was set matters
  static const ICoreWebView2NewWindowRequestedEventArgs3Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2NewWindowRequestedEventArgs3);
      t.get_Uri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.get_Uri", "");
        return co_string(self.uri, value);
      };
      t.put_NewWindow = [](auto* This, ICoreWebView2* value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.put_NewWindow", value ? "set" : "none");
        self.new_window = value;
        return S_OK;
      };
      t.get_NewWindow = [](auto* This, ICoreWebView2** value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.get_NewWindow", "");
        if (value == nullptr) return E_POINTER;
        *value = self.new_window;
        // The getter's caller will release what it gets, so it needs a reference although this
        // object holds none.
        if (*value) ICoreWebView2_AddRef(*value);
        return S_OK;
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.get_Handled", "");
        return give(self.handled, value);
      };
      t.get_IsUserInitiated = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.get_IsUserInitiated", "");
        return give<BOOL>(self.user_initiated, value);
      };
      t.GetDeferral = [](auto* This, ICoreWebView2Deferral** value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs.GetDeferral", "");
        return self.get_deferral(value);
      };
      t.get_Name = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(NewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs2.get_Name", "");
        return co_string(self.window_name, value);
      };
      return t;
    }();
    return table;
  }
};

// Collects the program's answer to a permission request. The test gets state, handled and whether
// it was deferred; what was put for saving shows in the call records.
struct PermissionArgs final : DeferrableArgs {
  PermissionArgs(State& state_, std::wstring uri_, int kind_, bool user_initiated_, int frame_)
      : DeferrableArgs(state_, "ICoreWebView2PermissionRequestedEventArgs", &vtable(),
                       {{&IID_ICoreWebView2PermissionRequestedEventArgs, false},
                        {&IID_ICoreWebView2PermissionRequestedEventArgs2, true},
                        {&IID_ICoreWebView2PermissionRequestedEventArgs3, true}},
                       frame_),
        uri(std::move(uri_)), kind(kind_), user_initiated(user_initiated_) {}
  std::wstring uri;
  int kind;
  bool user_initiated;
  // Stays at the default when no handler decides, so an unanswered request can be told from an
  // allowed or a denied one.
  COREWEBVIEW2_PERMISSION_STATE permission = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled = FALSE;
  BOOL saves = TRUE;
  static const ICoreWebView2PermissionRequestedEventArgs3Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2PermissionRequestedEventArgs3);
      t.get_Uri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.get_Uri", "");
        return co_string(self.uri, value);
      };
      t.get_PermissionKind = [](auto* This, COREWEBVIEW2_PERMISSION_KIND* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.get_PermissionKind", "");
        return give(static_cast<COREWEBVIEW2_PERMISSION_KIND>(self.kind), value);
      };
      t.get_IsUserInitiated = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.get_IsUserInitiated", "");
        return give<BOOL>(self.user_initiated, value);
      };
      t.get_State = [](auto* This, COREWEBVIEW2_PERMISSION_STATE* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.get_State", "");
        return give(self.permission, value);
      };
      t.put_State = [](auto* This, COREWEBVIEW2_PERMISSION_STATE value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.put_State", std::to_string(value));
        self.permission = value;
        return S_OK;
      };
      t.GetDeferral = [](auto* This, ICoreWebView2Deferral** value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs.GetDeferral", "");
        return self.get_deferral(value);
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs2.get_Handled", "");
        return give(self.handled, value);
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs2.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      t.get_SavesInProfile = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs3.get_SavesInProfile", "");
        return give(self.saves, value);
      };
      t.put_SavesInProfile = [](auto* This, BOOL value) -> HRESULT {
        ENTER(PermissionArgs, "ICoreWebView2PermissionRequestedEventArgs3.put_SavesInProfile", bool_text(value));
        self.saves = value;
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// The download itself, apart from the arguments that announce it. Handlers for its events can be
// registered and removed without being reported as unexpected, but the test's steps here do not
// fire them.
struct DownloadOperation final : Fake {
  DownloadOperation(State& state_, std::wstring uri_, std::wstring mime_type_, std::wstring path_)
      : Fake(state_, "ICoreWebView2DownloadOperation", &vtable(), {{&IID_ICoreWebView2DownloadOperation, false}}),
        uri(std::move(uri_)), mime_type(std::move(mime_type_)), path(std::move(path_)) {}
  std::wstring uri, mime_type, path;
  // Set by Cancel on the operation, which is another way to stop a download than putting Cancel on
  // the arguments. DownloadOutcome reports the two separately.
  bool cancelled = false;
  static const ICoreWebView2DownloadOperationVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2DownloadOperation);
      EVENT(t, DownloadOperation, "ICoreWebView2DownloadOperation", BytesReceivedChanged);
      EVENT(t, DownloadOperation, "ICoreWebView2DownloadOperation", EstimatedEndTimeChanged);
      EVENT(t, DownloadOperation, "ICoreWebView2DownloadOperation", StateChanged);
      t.get_Uri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_Uri", "");
        return co_string(self.uri, value);
      };
      t.get_ContentDisposition = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_ContentDisposition", "");
        return co_string(L"attachment", value);
      };
      t.get_MimeType = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_MimeType", "");
        return co_string(self.mime_type, value);
      };
      t.get_TotalBytesToReceive = [](auto* This, INT64* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_TotalBytesToReceive", "");
        return give<INT64>(-1, value);  // unknown, as for a response without a length
      };
      t.get_BytesReceived = [](auto* This, INT64* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_BytesReceived", "");
        return give<INT64>(0, value);
      };
      t.get_ResultFilePath = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_ResultFilePath", "");
        return co_string(self.path, value);
      };
      t.get_State = [](auto* This, COREWEBVIEW2_DOWNLOAD_STATE* value) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.get_State", "");
        // No progress is played, so a download is either under way or interrupted by the program.
        return give(self.cancelled ? COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED : COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, value);
      };
      t.Cancel = [](auto* This) -> HRESULT {
        ENTER(DownloadOperation, "ICoreWebView2DownloadOperation.Cancel", "");
        self.cancelled = true;
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// Announces a download. The operation is made first by download_starting and just referred to
// here.
struct DownloadArgs final : DeferrableArgs {
  DownloadArgs(State& state_, DownloadOperation* operation_, std::wstring path_)
      : DeferrableArgs(state_, "ICoreWebView2DownloadStartingEventArgs", &vtable(),
                       {{&IID_ICoreWebView2DownloadStartingEventArgs, false}}),
        operation(operation_), path(std::move(path_)) {}
  DownloadOperation* operation;
  // Starts as the path the test suggests; put_ResultFilePath replaces it, and the outcome returns
  // what stands at the end.
  std::wstring path;
  BOOL cancel = FALSE, handled = FALSE;
  static const ICoreWebView2DownloadStartingEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2DownloadStartingEventArgs);
      t.get_DownloadOperation = [](auto* This, ICoreWebView2DownloadOperation** value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.get_DownloadOperation", "");
        if (value == nullptr) return E_POINTER;
        self.operation->add_ref();
        *value = self.operation->template as<ICoreWebView2DownloadOperation>();
        return S_OK;
      };
      t.get_Cancel = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.get_Cancel", "");
        return give(self.cancel, value);
      };
      t.put_Cancel = [](auto* This, BOOL value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.put_Cancel", bool_text(value));
        self.cancel = value;
        return S_OK;
      };
      t.get_ResultFilePath = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.get_ResultFilePath", "");
        return co_string(self.path, value);
      };
      t.put_ResultFilePath = [](auto* This, LPCWSTR value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.put_ResultFilePath", narrow(value));
        self.path = wide(value);
        return S_OK;
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.get_Handled", "");
        return give(self.handled, value);
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      t.GetDeferral = [](auto* This, ICoreWebView2Deferral** value) -> HRESULT {
        ENTER(DownloadArgs, "ICoreWebView2DownloadStartingEventArgs.GetDeferral", "");
        return self.get_deferral(value);
      };
      return t;
    }();
    return table;
  }
};

// A request as the page sent it. web_resource_requested may give it headers before the event; if
// not, the first get_Headers makes an empty set.
struct WebResourceRequest final : Fake {
  WebResourceRequest(State& state_, std::wstring uri_, std::wstring method_)
      : Fake(state_, "ICoreWebView2WebResourceRequest", &vtable(), {{&IID_ICoreWebView2WebResourceRequest, false}}),
        uri(std::move(uri_)), method(std::move(method_)) {}
  std::wstring uri, method;
  RequestHeaders* headers = nullptr;
  static const ICoreWebView2WebResourceRequestVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebResourceRequest);
      t.get_Uri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebResourceRequest, "ICoreWebView2WebResourceRequest.get_Uri", "");
        return co_string(self.uri, value);
      };
      t.get_Method = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebResourceRequest, "ICoreWebView2WebResourceRequest.get_Method", "");
        return co_string(self.method, value);
      };
      t.get_Content = [](auto* This, IStream** value) -> HRESULT {
        ENTER(WebResourceRequest, "ICoreWebView2WebResourceRequest.get_Content", "");
        return give<IStream*>(nullptr, value);  // no body
      };
      t.get_Headers = [](auto* This, ICoreWebView2HttpRequestHeaders** value) -> HRESULT {
        ENTER(WebResourceRequest, "ICoreWebView2WebResourceRequest.get_Headers", "");
        if (value == nullptr) return E_POINTER;
        // Kept once made, so changes made through one pointer are there when the headers are asked
        // for again.
        if (self.headers == nullptr) self.headers = new RequestHeaders(self.state);
        self.headers->add_ref();
        *value = self.headers->template as<ICoreWebView2HttpRequestHeaders>();
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// The whole body of a response as bytes; no stream gives an empty body. A failing read ends it
// with what had been read up to then.
std::string read_stream(IStream* stream) {
  std::string body;
  if (stream == nullptr) return body;
  LARGE_INTEGER start{};
  // The program may have left the stream's position anywhere, for instance at the end after
  // writing it.
  IStream_Seek(stream, start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  // Set by each read to the number of bytes received, and 0 ends the loop. A body of 10000 bytes
  // arrives as 4096, 4096 and 1808.
  ULONG read = 0;
  while (SUCCEEDED(IStream_Read(stream, buffer, sizeof buffer, &read)) && read > 0) body.append(buffer, read);
  // Put back to the start, so the stream can be read once more by a later user.
  IStream_Seek(stream, start, STREAM_SEEK_SET, nullptr);
  return body;
}

// The response the program builds with CreateWebResourceResponse. It shares the body stream, so
// the bytes are read when the response is sent and not when it is made.
struct WebResourceResponse final : Fake {
  WebResourceResponse(State& state_, IStream* content_, int status_, std::wstring reason_, std::wstring headers_)
      : Fake(state_, "ICoreWebView2WebResourceResponse", &vtable(), {{&IID_ICoreWebView2WebResourceResponse, false}}),
        content(content_), status(status_), reason(std::move(reason_)), headers(std::move(headers_)) {
    if (content) IStream_AddRef(content);
  }
  // Runs when the runtime itself is destroyed, as released objects stay until then.
  ~WebResourceResponse() override {
    if (content) IStream_Release(content);
  }
  IStream* content;
  int status;
  std::wstring reason, headers;
  static const ICoreWebView2WebResourceResponseVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebResourceResponse);
      t.get_Content = [](auto* This, IStream** value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.get_Content", "");
        if (value == nullptr) return E_POINTER;
        *value = self.content;
        // The caller gets a reference of its own; a response without a body gives null and S_OK.
        if (*value) IStream_AddRef(*value);
        return S_OK;
      };
      t.put_Content = [](auto* This, IStream* value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.put_Content", "");
        // The new stream is taken before the old one is let go. If the same stream is put again
        // and this object holds its last reference, the other order would destroy it in between.
        if (value) IStream_AddRef(value);
        if (self.content) IStream_Release(self.content);
        self.content = value;
        return S_OK;
      };
      t.get_StatusCode = [](auto* This, int* value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.get_StatusCode", "");
        return give(self.status, value);
      };
      t.put_StatusCode = [](auto* This, int value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.put_StatusCode", std::to_string(value));
        self.status = value;
        return S_OK;
      };
      t.get_ReasonPhrase = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.get_ReasonPhrase", "");
        return co_string(self.reason, value);
      };
      t.put_ReasonPhrase = [](auto* This, LPCWSTR value) -> HRESULT {
        ENTER(WebResourceResponse, "ICoreWebView2WebResourceResponse.put_ReasonPhrase", narrow(value));
        self.reason = wide(value);
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// ---- A response the runtime reports (WebResourceResponseReceived): its headers, read through an iterator.

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks over a copy of the headers taken when it was made, starting on the first one.
struct HeaderIterator final : Fake {
  HeaderIterator(State& state_, HeaderList headers_)
      : Fake(state_, "ICoreWebView2HttpHeadersCollectionIterator", &vtable(),
             {{&IID_ICoreWebView2HttpHeadersCollectionIterator, false}}),
        headers(std::move(headers_)) {}
  HeaderList headers;
  // Equal to headers.size() once past the end, and at once when there are no headers.
  std::size_t at = 0;
  static const ICoreWebView2HttpHeadersCollectionIteratorVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2HttpHeadersCollectionIterator);
      t.GetCurrentHeader = [](auto* This, LPWSTR* name, LPWSTR* value) -> HRESULT {
        ENTER(HeaderIterator, "ICoreWebView2HttpHeadersCollectionIterator.GetCurrentHeader", "");
        if (name == nullptr || value == nullptr) return E_POINTER;
        // Reading past the last header is an error, so the program has to ask get_HasCurrentHeader
        // or heed the answer of MoveNext.
        if (self.at >= self.headers.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
        co_string(self.headers[self.at].first, name);
        return co_string(self.headers[self.at].second, value);
      };
      t.get_HasCurrentHeader = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(HeaderIterator, "ICoreWebView2HttpHeadersCollectionIterator.get_HasCurrentHeader", "");
        return give<BOOL>(self.at < self.headers.size(), value);
      };
      t.MoveNext = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(HeaderIterator, "ICoreWebView2HttpHeadersCollectionIterator.MoveNext", "");
        // Stops at the end. With two headers the first MoveNext answers TRUE, the second FALSE,
        // and further ones stay at FALSE without moving.
        if (self.at < self.headers.size()) ++self.at;
        return give<BOOL>(self.at < self.headers.size(), value);
      };
      return t;
    }();
    return table;
  }
};

// Each request gets an iterator of its own, so two readers do not move each other's position.
HRESULT give_iterator(State& state, HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (out == nullptr) return E_POINTER;
  auto* made = new HeaderIterator(state, std::move(headers));
  // The reference handed to the caller, on top of the runtime's.
  made->add_ref();
  *out = made->as<ICoreWebView2HttpHeadersCollectionIterator>();
  return S_OK;
}

// Headers of a response that was received. A response may carry the same header several times, so
// the lookup returns a list where RequestHeaders returns the first match.
struct ResponseHeaders final : Fake {
  ResponseHeaders(State& state_, HeaderList headers_)
      : Fake(state_, "ICoreWebView2HttpResponseHeaders", &vtable(), {{&IID_ICoreWebView2HttpResponseHeaders, false}}),
        headers(std::move(headers_)) {}
  HeaderList headers;
  // All headers of that name in their order, letter case aside. A null name yields an empty list.
  HeaderList named(LPCWSTR wanted) const {
    HeaderList found;
    for (const auto& header : headers) {
      if (wanted != nullptr && _wcsicmp(header.first.c_str(), wanted) == 0) found.push_back(header);
    }
    return found;
  }
  static const ICoreWebView2HttpResponseHeadersVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2HttpResponseHeaders);
      t.Contains = [](auto* This, LPCWSTR name, BOOL* value) -> HRESULT {
        ENTER(ResponseHeaders, "ICoreWebView2HttpResponseHeaders.Contains", narrow(name));
        return give<BOOL>(!self.named(name).empty(), value);
      };
      t.GetHeaders = [](auto* This, LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) -> HRESULT {
        ENTER(ResponseHeaders, "ICoreWebView2HttpResponseHeaders.GetHeaders", narrow(name));
        // A name that is not there still succeeds and gives an iterator without a current header.
        return give_iterator(self.state, self.named(name), value);
      };
      t.GetIterator = [](auto* This, ICoreWebView2HttpHeadersCollectionIterator** value) -> HRESULT {
        ENTER(ResponseHeaders, "ICoreWebView2HttpResponseHeaders.GetIterator", "");
        return give_iterator(self.state, self.headers, value);
      };
      return t;
    }();
    return table;
  }
};

// The read-only view of a response that the runtime reports; it has a status and headers, and
// asking it for a body reaches a stub.
struct ResponseView final : Fake {
  ResponseView(State& state_, int status_, HeaderList headers_)
      : Fake(state_, "ICoreWebView2WebResourceResponseView", &vtable(),
             {{&IID_ICoreWebView2WebResourceResponseView, false}}),
        status(status_), headers(std::move(headers_)) {}
  int status;
  HeaderList headers;
  static const ICoreWebView2WebResourceResponseViewVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebResourceResponseView);
      t.get_Headers = [](auto* This, ICoreWebView2HttpResponseHeaders** value) -> HRESULT {
        ENTER(ResponseView, "ICoreWebView2WebResourceResponseView.get_Headers", "");
        if (value == nullptr) return E_POINTER;
        // A new object for each call. As none of its implemented slots changes anything, two of
        // them cannot come to differ.
        auto* made = new ResponseHeaders(self.state, self.headers);
        made->add_ref();
        *value = made->template as<ICoreWebView2HttpResponseHeaders>();
        return S_OK;
      };
      t.get_StatusCode = [](auto* This, int* value) -> HRESULT {
        ENTER(ResponseView, "ICoreWebView2WebResourceResponseView.get_StatusCode", "");
        return give<int>(self.status, value);
      };
      return t;
    }();
    return table;
  }
};

// Offers a request to the program and holds the response put on it. While a deferral is open the
// response may still be put or replaced; web_resource_requested takes it once the event is
// finished.
struct WebResourceArgs final : DeferrableArgs {
  WebResourceArgs(State& state_, WebResourceRequest* request_, int context_, int source_kind_)
      : DeferrableArgs(state_, "ICoreWebView2WebResourceRequestedEventArgs", &vtable(),
                       {{&IID_ICoreWebView2WebResourceRequestedEventArgs, false},
                        {&IID_ICoreWebView2WebResourceRequestedEventArgs2, true}}),
        request(request_), context(context_), source_kind(source_kind_) {}
  // Lets go of a response that was not sent, as when the program never completed its deferral.
  // Without this the response would still count a holder when the destructor of the runtime
  // decides whether to delete it.
  ~WebResourceArgs() override {
    if (response) response->release();
  }
  WebResourceRequest* request;
  int context, source_kind;
  WebResourceResponse* response = nullptr;  // held while put on the request
  static const ICoreWebView2WebResourceRequestedEventArgs2Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebResourceRequestedEventArgs2);
      t.get_Request = [](auto* This, ICoreWebView2WebResourceRequest** value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs.get_Request", "");
        if (value == nullptr) return E_POINTER;
        self.request->add_ref();
        *value = self.request->template as<ICoreWebView2WebResourceRequest>();
        return S_OK;
      };
      t.get_Response = [](auto* This, ICoreWebView2WebResourceResponse** value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs.get_Response", "");
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // Null with S_OK until a response has been put.
        if (self.response) {
          self.response->add_ref();
          *value = self.response->template as<ICoreWebView2WebResourceResponse>();
        }
        return S_OK;
      };
      t.put_Response = [](auto* This, ICoreWebView2WebResourceResponse* value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs.put_Response", "");
        // Only the runtime's own responses can be put: they come from CreateWebResourceResponse.
        Fake* given = value ? owner_of(value) : nullptr;
        // Taken before the old one is released, so that putting the same response twice does not
        // bring its count too low on the way.
        if (given) given->add_ref();
        if (self.response) self.response->release();
        self.response = static_cast<WebResourceResponse*>(given);
        return S_OK;
      };
      t.GetDeferral = [](auto* This, ICoreWebView2Deferral** value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs.GetDeferral", "");
        return self.get_deferral(value);
      };
      t.get_ResourceContext = [](auto* This, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs.get_ResourceContext", "");
        return give(static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(self.context), value);
      };
      t.get_RequestedSourceKind = [](auto* This, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* value) -> HRESULT {
        ENTER(WebResourceArgs, "ICoreWebView2WebResourceRequestedEventArgs2.get_RequestedSourceKind", "");
        return give(static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(self.source_kind), value);
      };
      return t;
    }();
    return table;
  }
};

// Tells the program of a response after the fact: there is nothing to answer, and neither the
// request nor the response is taken back from it.
struct ResponseReceivedArgs final : Fake {
  ResponseReceivedArgs(State& state_, WebResourceRequest* request_, ResponseView* response_)
      : Fake(state_, "ICoreWebView2WebResourceResponseReceivedEventArgs", &vtable(),
             {{&IID_ICoreWebView2WebResourceResponseReceivedEventArgs, false}}),
        request(request_), response(response_) {}
  WebResourceRequest* request;
  ResponseView* response;
  static const ICoreWebView2WebResourceResponseReceivedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2WebResourceResponseReceivedEventArgs);
      t.get_Request = [](auto* This, ICoreWebView2WebResourceRequest** value) -> HRESULT {
        ENTER(ResponseReceivedArgs, "ICoreWebView2WebResourceResponseReceivedEventArgs.get_Request", "");
        if (value == nullptr) return E_POINTER;
        self.request->add_ref();
        *value = self.request->template as<ICoreWebView2WebResourceRequest>();
        return S_OK;
      };
      t.get_Response = [](auto* This, ICoreWebView2WebResourceResponseView** value) -> HRESULT {
        ENTER(ResponseReceivedArgs, "ICoreWebView2WebResourceResponseReceivedEventArgs.get_Response", "");
        if (value == nullptr) return E_POINTER;
        self.response->add_ref();
        *value = self.response->template as<ICoreWebView2WebResourceResponseView>();
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// The page's Tab order has reached its end. The program says in `handled` whether it moved the
// focus itself, and move_focus_requested returns that.
struct MoveFocusArgs final : Fake {
  MoveFocusArgs(State& state_, int reason_)
      : Fake(state_, "ICoreWebView2MoveFocusRequestedEventArgs", &vtable(),
             {{&IID_ICoreWebView2MoveFocusRequestedEventArgs, false}}),
        reason(reason_) {}
  int reason;
  BOOL handled = FALSE;
  static const ICoreWebView2MoveFocusRequestedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2MoveFocusRequestedEventArgs);
      t.get_Reason = [](auto* This, COREWEBVIEW2_MOVE_FOCUS_REASON* value) -> HRESULT {
        ENTER(MoveFocusArgs, "ICoreWebView2MoveFocusRequestedEventArgs.get_Reason", "");
        return give(static_cast<COREWEBVIEW2_MOVE_FOCUS_REASON>(self.reason), value);
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(MoveFocusArgs, "ICoreWebView2MoveFocusRequestedEventArgs.get_Handled", "");
        return give(self.handled, value);
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(MoveFocusArgs, "ICoreWebView2MoveFocusRequestedEventArgs.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// A key that the page received, offered to the program first. The two answers are separate:
// whether the program has dealt with the key, and whether the browser may still act on it as a
// shortcut of its own.
struct AcceleratorKeyArgs final : Fake {
  AcceleratorKeyArgs(State& state_, int kind_, unsigned key_, int lparam_)
      : Fake(state_, "ICoreWebView2AcceleratorKeyPressedEventArgs", &vtable(),
             {{&IID_ICoreWebView2AcceleratorKeyPressedEventArgs, false},
              {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs2, true}}),
        kind(kind_), key(key_), lparam(lparam_) {}
  int kind;
  unsigned key;
  int lparam;
  // The second value is a placeholder for the view's setting, which accelerator_key_pressed copies
  // in before the handlers run.
  BOOL handled = FALSE, browser_key_enabled = TRUE;
  static const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2AcceleratorKeyPressedEventArgs2);
      t.get_KeyEventKind = [](auto* This, COREWEBVIEW2_KEY_EVENT_KIND* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.get_KeyEventKind", "");
        return give(static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(self.kind), value);
      };
      t.get_VirtualKey = [](auto* This, UINT* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.get_VirtualKey", "");
        return give<UINT>(self.key, value);
      };
      t.get_KeyEventLParam = [](auto* This, INT* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.get_KeyEventLParam", "");
        return give<INT>(self.lparam, value);
      };
      t.get_PhysicalKeyStatus = [](auto* This, COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.get_PhysicalKeyStatus", "");
        if (value == nullptr) return E_POINTER;
        *value = {};
        value->RepeatCount = 1;
        // The test names just the virtual key; the scan code that goes with it is looked up in the
        // current keyboard layout.
        value->ScanCode = MapVirtualKeyW(self.key, MAPVK_VK_TO_VSC);
        value->WasKeyDown = self.kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
        value->IsKeyReleased = self.kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
        return S_OK;
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.get_Handled", "");
        return give(self.handled, value);
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      t.get_IsBrowserAcceleratorKeyEnabled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs2.get_IsBrowserAcceleratorKeyEnabled", "");
        return give(self.browser_key_enabled, value);
      };
      t.put_IsBrowserAcceleratorKeyEnabled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(AcceleratorKeyArgs, "ICoreWebView2AcceleratorKeyPressedEventArgs2.put_IsBrowserAcceleratorKeyEnabled",
              bool_text(value));
        self.browser_key_enabled = value;
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// ---- Frames, the web view, the controller, the environment.

void keep_script_handler(State& state, void* handler, State::Completion kind) {
  if (handler == nullptr) return;  // the program does not want to know
  // The three completion interfaces are kept as IUnknown in one list, which also keeps the order
  // in which the program asked. `kind` preserves what the cast loses.
  auto* unknown = static_cast<IUnknown*>(handler);
  IUnknown_AddRef(unknown);
  state.pending_scripts.push_back({unknown, kind});
}

// The runtime completes a DevTools call after it has returned, on the UI thread: a thread timer that fires
// once the loop runs again.
void CALLBACK complete_devtools_later(HWND, UINT, UINT_PTR, DWORD) {
  // A timer callback carries no pointer of ours, so the runtime is looked up. If it has gone by
  // now, there is nothing to complete.
  if (ScriptedRuntime* runtime = serving.load()) runtime->complete_devtools_calls();
}

void keep_devtools_handler(State& state, void* handler) {
  // No check for null here: the one caller, CallDevToolsProtocolMethod, has refused a null handler
  // already.
  auto* unknown = static_cast<IUnknown*>(handler);
  IUnknown_AddRef(unknown);
  state.pending_devtools.push_back(unknown);
  // A timer without a window reports through the thread's message queue, so it fires no earlier
  // than the next turn of the message loop. One timer is enough for all calls made until then.
  if (state.devtools_timer == 0) state.devtools_timer = SetTimer(nullptr, 0, 0, complete_devtools_later);
}

// An iframe of the page. Its number counts from 1 within the view and serves the test as its
// handle; get_FrameId answers the same number.
struct Frame final : Fake {
  Frame(State& state_, std::wstring name_, int id_)
      : Fake(state_, "ICoreWebView2Frame", &vtable(),
             {{&IID_ICoreWebView2Frame, false}, {&IID_ICoreWebView2Frame2, true}, {&IID_ICoreWebView2Frame3, true},
              {&IID_ICoreWebView2Frame4, true}, {&IID_ICoreWebView2Frame5, true}, {&IID_ICoreWebView2Frame6, true},
              {&IID_ICoreWebView2Frame7, true}, {&IID_ICoreWebView2Frame8, true}},
             id_),
        frame_name(std::move(name_)) {
    goes_with_controller = true;
  }
  std::wstring frame_name;
  // Set by frame_destroyed. The object stays, so the program can still ask IsDestroyed.
  bool destroyed = false;
  std::wstring pending_source;  // where its navigation under way goes
  std::wstring source;          // its document's address

  // Shared by the two ways of posting a message to a frame.
  HRESULT post(const char* method, LPCWSTR text) {
    if (destroyed) {
      // Recorded among the calls, with "refused: " in front of the text, and not as a problem. The
      // test can see that the message was tried and did not arrive; a scripted failure does not
      // apply here.
      state.note("call", {method, "refused: " + narrow(text), frame});
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    if (const HRESULT entered = enter(method, narrow(text)); entered != S_OK) return entered;
    return S_OK;
  }

  static const ICoreWebView2Frame8Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Frame8);
      t.get_Name = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(Frame, "ICoreWebView2Frame.get_Name", "");
        return co_string(self.frame_name, value);
      };
      EVENT(t, Frame, "ICoreWebView2Frame", NameChanged);
      EVENT(t, Frame, "ICoreWebView2Frame", Destroyed);
      t.IsDestroyed = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(Frame, "ICoreWebView2Frame.IsDestroyed", "");
        return give<BOOL>(self.destroyed, value);
      };
      EVENT(t, Frame, "ICoreWebView2Frame2", NavigationStarting);
      EVENT(t, Frame, "ICoreWebView2Frame2", ContentLoading);
      EVENT(t, Frame, "ICoreWebView2Frame2", NavigationCompleted);
      EVENT(t, Frame, "ICoreWebView2Frame2", DOMContentLoaded);
      EVENT(t, Frame, "ICoreWebView2Frame2", WebMessageReceived);
      t.ExecuteScript = [](auto* This, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
        ENTER(Frame, "ICoreWebView2Frame2.ExecuteScript", narrow(script));
        // Goes into the view's one list of pending scripts, so scripts of frames and of the page
        // complete in the order they were asked for.
        keep_script_handler(self.state, handler, State::Completion::executed);
        return S_OK;
      };
      t.PostWebMessageAsJson = [](auto* This, LPCWSTR json) -> HRESULT {
        return static_cast<Frame*>(owner_of(This))->post("ICoreWebView2Frame2.PostWebMessageAsJson", json);
      };
      t.PostWebMessageAsString = [](auto* This, LPCWSTR text) -> HRESULT {
        return static_cast<Frame*>(owner_of(This))->post("ICoreWebView2Frame2.PostWebMessageAsString", text);
      };
      EVENT(t, Frame, "ICoreWebView2Frame3", PermissionRequested);
      t.get_FrameId = [](auto* This, UINT32* value) -> HRESULT {
        ENTER(Frame, "ICoreWebView2Frame5.get_FrameId", "");
        return give<UINT32>(static_cast<UINT32>(self.frame), value);
      };
      EVENT(t, Frame, "ICoreWebView2Frame6", ScreenCaptureStarting);
      EVENT(t, Frame, "ICoreWebView2Frame7", FrameCreated);
      EVENT(t, Frame, "ICoreWebView2Frame8", DedicatedWorkerCreated);
      return t;
    }();
    return table;
  }
};

// ---- The default context menu: the entries the runtime would show for what was clicked.

struct ContextMenuItems;

// One entry of a menu. Its vtable() is defined further down because it needs the complete
// ContextMenuItems, whose own table in turn refers to this one.
struct ContextMenuItem final : Fake {
  ContextMenuItem(State& state_, std::wstring name_, int command_, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_)
      : Fake(state_, "ICoreWebView2ContextMenuItem", &vtable(), {{&IID_ICoreWebView2ContextMenuItem, false}}),
        item_name(std::move(name_)), command(command_), kind(kind_) {}
  std::wstring item_name;
  int command;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind;
  // Null for all kinds but a submenu, and get_Children then answers null with S_OK.
  ContextMenuItems* children = nullptr;  // a submenu's
  static const ICoreWebView2ContextMenuItemVtbl& vtable();
};

// A menu or a submenu, open to editing by the program. It is the same object that
// context_menu_requested reads afterwards, so a removed entry is gone from the outcome.
struct ContextMenuItems final : Fake {
  explicit ContextMenuItems(State& state_)
      : Fake(state_, "ICoreWebView2ContextMenuItemCollection", &vtable(),
             {{&IID_ICoreWebView2ContextMenuItemCollection, false}}) {}
  std::vector<ContextMenuItem*> items;  // held by the runtime, as every object it made
  static const ICoreWebView2ContextMenuItemCollectionVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2ContextMenuItemCollection);
      t.get_Count = [](auto* This, UINT32* value) -> HRESULT {
        ENTER(ContextMenuItems, "ICoreWebView2ContextMenuItemCollection.get_Count", "");
        return give(static_cast<UINT32>(self.items.size()), value);
      };
      t.GetValueAtIndex = [](auto* This, UINT32 index, ICoreWebView2ContextMenuItem** value) -> HRESULT {
        ENTER(ContextMenuItems, "ICoreWebView2ContextMenuItemCollection.GetValueAtIndex", std::to_string(index));
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // The out pointer has been cleared by now, so a wrong index leaves the caller with null.
        if (index >= self.items.size()) return E_INVALIDARG;
        self.items[index]->add_ref();
        *value = self.items[index]->template as<ICoreWebView2ContextMenuItem>();
        return S_OK;
      };
      t.RemoveValueAtIndex = [](auto* This, UINT32 index) -> HRESULT {
        ENTER(ContextMenuItems, "ICoreWebView2ContextMenuItemCollection.RemoveValueAtIndex", std::to_string(index));
        if (index >= self.items.size()) return E_INVALIDARG;
        // Takes the entry out of this menu and no more: the object lives on, and a pointer the
        // program still holds to it keeps working.
        self.items.erase(self.items.begin() + index);
        return S_OK;
      };
      t.InsertValueAtIndex = [](auto* This, UINT32 index, ICoreWebView2ContextMenuItem* value) -> HRESULT {
        ENTER(ContextMenuItems, "ICoreWebView2ContextMenuItemCollection.InsertValueAtIndex", std::to_string(index));
        // Only the runtime's own entries can go in a menu.
        if (value == nullptr || index > self.items.size() || value->lpVtbl != &ContextMenuItem::vtable()) {
          return E_INVALIDARG;
        }
        // The comparison of the vtable just before makes owner_of valid here: an object of the
        // program's own would have no owner to read. An index equal to the size appends, so 0 is
        // accepted in an empty menu.
        self.items.insert(self.items.begin() + index, static_cast<ContextMenuItem*>(owner_of(value)));
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

const ICoreWebView2ContextMenuItemVtbl& ContextMenuItem::vtable() {
  static const auto table = [] {
    auto t = STUBS(ICoreWebView2ContextMenuItem);
    t.get_Name = [](auto* This, LPWSTR* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_Name", "");
      return co_string(self.item_name, value);
    };
    t.get_Label = [](auto* This, LPWSTR* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_Label", "");
      // The '&' marks the access key as in Windows menus: the entry named "copy" has the label
      // "&copy".
      return co_string(L"&" + self.item_name, value);
    };
    t.get_CommandId = [](auto* This, INT32* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_CommandId", "");
      return give<INT32>(self.command, value);
    };
    t.get_ShortcutKeyDescription = [](auto* This, LPWSTR* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_ShortcutKeyDescription", "");
      return co_string(L"", value);
    };
    t.get_Kind = [](auto* This, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_Kind", "");
      return give(self.kind, value);
    };
    t.get_IsEnabled = [](auto* This, BOOL* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_IsEnabled", "");
      // All entries are enabled and none is checked, whatever was clicked.
      return give(TRUE, value);
    };
    t.get_IsChecked = [](auto* This, BOOL* value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_IsChecked", "");
      return give(FALSE, value);
    };
    t.get_Children = [](auto* This, ICoreWebView2ContextMenuItemCollection** value) -> HRESULT {
      ENTER(ContextMenuItem, "ICoreWebView2ContextMenuItem.get_Children", "");
      if (value == nullptr) return E_POINTER;
      *value = nullptr;  // WebView2.idl: "If the kind is not submenu, will return null"
      if (self.children == nullptr) return S_OK;
      self.children->add_ref();
      *value = self.children->template as<ICoreWebView2ContextMenuItemCollection>();
      return S_OK;
    };
    return t;
  }();
  return table;
}

// What was clicked, as far as the program can ask. An empty `link` means there was none.
struct ContextMenuTarget final : Fake {
  ContextMenuTarget(State& state_, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind_, bool editable_, std::wstring page_,
                    std::wstring link_)
      : Fake(state_, "ICoreWebView2ContextMenuTarget", &vtable(), {{&IID_ICoreWebView2ContextMenuTarget, false}}),
        kind(kind_), editable(editable_), page(std::move(page_)), link(std::move(link_)) {}
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind;
  bool editable;
  std::wstring page, link;
  static const ICoreWebView2ContextMenuTargetVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2ContextMenuTarget);
      t.get_Kind = [](auto* This, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_Kind", "");
        return give(self.kind, value);
      };
      t.get_IsEditable = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_IsEditable", "");
        return give<BOOL>(self.editable, value);
      };
      t.get_IsRequestedForMainFrame = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_IsRequestedForMainFrame", "");
        return give<BOOL>(TRUE, value);
      };
      t.get_PageUri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_PageUri", "");
        return co_string(self.page, value);
      };
      t.get_FrameUri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_FrameUri", "");
        // The click is in the main frame, as get_IsRequestedForMainFrame answers, so the frame's
        // address is the page's.
        return co_string(self.page, value);
      };
      t.get_HasLinkUri = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_HasLinkUri", "");
        return give<BOOL>(!self.link.empty(), value);
      };
      t.get_LinkUri = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(ContextMenuTarget, "ICoreWebView2ContextMenuTarget.get_LinkUri", "");
        return co_string(self.link, value);
      };
      return t;
    }();
    return table;
  }
};

// Carries the menu and its target to the program, which may edit the entries, choose a command or
// take over with Handled.
struct ContextMenuArgs final : DeferrableArgs {
  ContextMenuArgs(State& state_, ContextMenuItems* items_, ContextMenuTarget* target_)
      : DeferrableArgs(state_, "ICoreWebView2ContextMenuRequestedEventArgs", &vtable(),
                       {{&IID_ICoreWebView2ContextMenuRequestedEventArgs, false}}),
        items(items_), target(target_) {}
  ContextMenuItems* items;
  ContextMenuTarget* target;
  BOOL handled = FALSE;
  // -1 while the program has chosen nothing; context_menu_requested hands it on as it stands.
  INT32 selected = -1;
  static const ICoreWebView2ContextMenuRequestedEventArgsVtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2ContextMenuRequestedEventArgs);
      t.get_MenuItems = [](auto* This, ICoreWebView2ContextMenuItemCollection** value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.get_MenuItems", "");
        if (value == nullptr) return E_POINTER;
        self.items->add_ref();
        *value = self.items->template as<ICoreWebView2ContextMenuItemCollection>();
        return S_OK;
      };
      t.get_ContextMenuTarget = [](auto* This, ICoreWebView2ContextMenuTarget** value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.get_ContextMenuTarget", "");
        if (value == nullptr) return E_POINTER;
        self.target->add_ref();
        *value = self.target->template as<ICoreWebView2ContextMenuTarget>();
        return S_OK;
      };
      t.get_Location = [](auto* This, POINT* value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.get_Location", "");
        return give(POINT{120, 80}, value);
      };
      t.put_SelectedCommandId = [](auto* This, INT32 value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.put_SelectedCommandId", std::to_string(value));
        self.selected = value;
        return S_OK;
      };
      t.get_SelectedCommandId = [](auto* This, INT32* value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.get_SelectedCommandId", "");
        return give(self.selected, value);
      };
      t.put_Handled = [](auto* This, BOOL value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.put_Handled", bool_text(value));
        self.handled = value;
        return S_OK;
      };
      t.get_Handled = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.get_Handled", "");
        return give(self.handled, value);
      };
      t.GetDeferral = [](auto* This, ICoreWebView2Deferral** value) -> HRESULT {
        ENTER(ContextMenuArgs, "ICoreWebView2ContextMenuRequestedEventArgs.GetDeferral", "");
        return self.get_deferral(value);
      };
      return t;
    }();
    return table;
  }
};

// The runtime's default entries for a place, by their unlocalised names (WebView2.idl's "saveAs", "cut", …);
// "" is a separator, a name ending in '>' a submenu. Inspect comes only while the developer tools are on.
std::vector<std::wstring> default_menu_names(MenuPlace place, bool devtools) {
  // Starts empty and is built up in at most three steps: what belongs to a misspelt word, what
  // belongs to the place, and the developer tools' entry.
  std::vector<std::wstring> names;
  const auto add = [&](std::initializer_list<const wchar_t*> more) { names.insert(names.end(), more.begin(), more.end()); };
  switch (place) {
    case MenuPlace::page:
      add({L"back", L"forward", L"reload", L"", L"saveAs", L"print", L"createQrCode"});
      break;
    case MenuPlace::selected_text:
      add({L"copy", L"copyLinkToHighlight", L"", L"print"});
      break;
    case MenuPlace::misspelt_word:
      // Suggestions come in front of the usual entries of a text field, which the fall-through
      // adds: 5 names here and 12 there make 17, or 19 with the developer tools on.
      add({L"spellCheck", L"spellCheck", L"", L"spellCheck", L""});
      [[fallthrough]];
    case MenuPlace::text_field:
      add({L"emoji", L"", L"undo", L"redo", L"", L"cut", L"copy", L"paste", L"pasteAndMatchStyle", L"selectAll", L"",
           L"writingDirection>"});
      break;
    case MenuPlace::link:
      add({L"openLinkInNewWindow", L"saveLinkAs", L"copyLinkLocation"});
      break;
    case MenuPlace::image:
      add({L"saveImageAs", L"copyImage", L"copyImageLocation"});
      break;
  }
  // The separator comes with the entry, so with the developer tools off the menu does not end in a
  // stray line.
  if (devtools) add({L"", L"inspectElement"});
  return names;
}

// Turns the names into entries, reading the two marks that default_menu_names leaves in them. The
// menu and its entries belong to the view active now.
ContextMenuItems* default_menu(State& state, MenuPlace place, bool devtools) {
  auto* menu = new ContextMenuItems(state);
  // Each entry takes the next number, separators and submenu children included, so an id is unique
  // within a menu. In a text field the submenu is the twelfth entry and gets 50111, its children
  // 50112 to 50114, and the separator after them 50115.
  int command = 50100;
  for (std::wstring name : default_menu_names(place, devtools)) {
    auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    if (name.empty()) {
      kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
      // Gives the line a name of its own, which is what the outcome's entries show for it.
      name = L"separator";
    } else if (name.back() == L'>') {
      kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;
      // Drops the '>' mark, so the program and the outcome see the plain name.
      name.pop_back();
    }
    auto* item = new ContextMenuItem(state, name, command++, kind);
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      // The children hang on the entry and do not appear among the top-level entries of the
      // outcome.
      item->children = new ContextMenuItems(state);
      for (const wchar_t* child : {L"writingDirectionDefault", L"writingDirectionLeftToRight", L"writingDirectionRightToLeft"}) {
        item->children->items.push_back(
            new ContextMenuItem(state, child, command++, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO));
      }
    }
    menu->items.push_back(item);
  }
  return menu;
}

// The first version comes without the mark, the later ones with it, so a scripted older runtime
// offers ICoreWebView2 alone.
std::vector<Fake::Iid> webview_iids() {
  static const IID* const versions[] = {
      &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,
      &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11,
      &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
      &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
      &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24, &IID_ICoreWebView2_25, &IID_ICoreWebView2_26,
      &IID_ICoreWebView2_27, &IID_ICoreWebView2_28, &IID_ICoreWebView2_29};
  std::vector<Fake::Iid> iids{{&IID_ICoreWebView2, false}};
  for (const IID* iid : versions) iids.push_back({iid, true});
  return iids;
}

std::string filter_text(LPCWSTR uri, int context, std::optional<int> kinds = std::nullopt) {
  std::string text = narrow(uri) + "|" + std::to_string(context);
  if (kinds) text += "|" + std::to_string(*kinds);
  return text;
}

// The web view's interface. It has no data of its own: source, filters and the like are the fields
// of its View, which ENTER has made State's own by the time a slot's body runs. Commands such as
// Navigate are recorded and answered, and the events they would cause are fired by the test.
struct WebView final : Fake {
  explicit WebView(State& state_) : Fake(state_, "ICoreWebView2", &vtable(), webview_iids()) {
    goes_with_controller = true;
  }

  static const ICoreWebView2_29Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2_29);
      t.get_Settings = [](auto* This, ICoreWebView2Settings** value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_Settings", "");
        if (value == nullptr) return E_POINTER;
        // The settings of this view and not of the addressed one, since ENTER has switched to it.
        self.state.settings->add_ref();
        *value = self.state.settings->template as<ICoreWebView2Settings>();
        return S_OK;
      };
      t.get_Source = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_Source", "");
        // The committed address. A navigation that has started but not loaded yet does not show
        // here.
        return co_string(self.state.source, value);
      };
      t.Navigate = [](auto* This, LPCWSTR uri) -> HRESULT {
        // The address is recorded and no navigation follows by itself; the test plays it with
        // navigate or its single steps, and can so put other events in between.
        ENTER(WebView, "ICoreWebView2.Navigate", narrow(uri));
        // An address the runtime cannot parse, the empty one first.
        return uri == nullptr || *uri == L'\0' ? E_INVALIDARG : S_OK;
      };
      t.NavigateToString = [](auto* This, LPCWSTR html) -> HRESULT {
        // The text is kept in the call's record. string_document_loads plays the events of such a
        // document.
        ENTER(WebView, "ICoreWebView2.NavigateToString", narrow(html));
        return html == nullptr ? E_INVALIDARG : S_OK;
      };
      // These are grouped by the interface that introduced each event, since that name goes into
      // the record: DOMContentLoaded, for example, is found under
      // "ICoreWebView2_2.add_DOMContentLoaded".
      EVENT(t, WebView, "ICoreWebView2", NavigationStarting);
      EVENT(t, WebView, "ICoreWebView2", ContentLoading);
      EVENT(t, WebView, "ICoreWebView2", SourceChanged);
      EVENT(t, WebView, "ICoreWebView2", HistoryChanged);
      EVENT(t, WebView, "ICoreWebView2", NavigationCompleted);
      EVENT(t, WebView, "ICoreWebView2", FrameNavigationStarting);
      EVENT(t, WebView, "ICoreWebView2", FrameNavigationCompleted);
      EVENT(t, WebView, "ICoreWebView2", ScriptDialogOpening);
      EVENT(t, WebView, "ICoreWebView2", PermissionRequested);
      EVENT(t, WebView, "ICoreWebView2", ProcessFailed);
      EVENT(t, WebView, "ICoreWebView2", WebMessageReceived);
      EVENT(t, WebView, "ICoreWebView2", NewWindowRequested);
      EVENT(t, WebView, "ICoreWebView2", DocumentTitleChanged);
      EVENT(t, WebView, "ICoreWebView2", ContainsFullScreenElementChanged);
      EVENT(t, WebView, "ICoreWebView2", WebResourceRequested);
      EVENT(t, WebView, "ICoreWebView2", WindowCloseRequested);
      EVENT(t, WebView, "ICoreWebView2_2", DOMContentLoaded);
      EVENT(t, WebView, "ICoreWebView2_2", WebResourceResponseReceived);
      EVENT(t, WebView, "ICoreWebView2_4", FrameCreated);
      EVENT(t, WebView, "ICoreWebView2_4", DownloadStarting);
      EVENT(t, WebView, "ICoreWebView2_11", ContextMenuRequested);
      t.AddScriptToExecuteOnDocumentCreated = [](auto* This, LPCWSTR script,
                                                 ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.AddScriptToExecuteOnDocumentCreated", narrow(script));
        // The script's id comes with the completion, so the program has none until the test calls
        // complete_scripts.
        keep_script_handler(self.state, handler, State::Completion::added);
        return S_OK;
      };
      t.RemoveScriptToExecuteOnDocumentCreated = [](auto* This, LPCWSTR id) -> HRESULT {
        // The id is recorded for the test to compare; it is not checked against the ids given out.
        ENTER(WebView, "ICoreWebView2.RemoveScriptToExecuteOnDocumentCreated", narrow(id));
        return S_OK;
      };
      t.ExecuteScript = [](auto* This, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.ExecuteScript", narrow(script));
        // The script is not run. Its completion later reports the JSON text null as the result.
        keep_script_handler(self.state, handler, State::Completion::executed);
        return S_OK;
      };
      t.CallDevToolsProtocolMethod = [](auto* This, LPCWSTR method, LPCWSTR parameters,
                                        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.CallDevToolsProtocolMethod", narrow(method) + "|" + narrow(parameters));
        // Refused calls are recorded as well, as ENTER comes first. From here on the handler is
        // known not to be null.
        if (method == nullptr || *method == L'\0' || parameters == nullptr || handler == nullptr) return E_INVALIDARG;
        keep_devtools_handler(self.state, handler);
        return S_OK;
      };
      t.Reload = [](auto* This) -> HRESULT {
        // This and the next three are recorded and succeed, without moving the page or firing an
        // event.
        ENTER(WebView, "ICoreWebView2.Reload", "");
        return S_OK;
      };
      t.Stop = [](auto* This) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.Stop", "");
        return S_OK;
      };
      t.GoBack = [](auto* This) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.GoBack", "");
        return S_OK;
      };
      t.GoForward = [](auto* This) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.GoForward", "");
        return S_OK;
      };
      t.get_CanGoBack = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_CanGoBack", "");
        // There is no history behind the view, so going back or forward is never on offer, not
        // even after navigate_in_history.
        return give(FALSE, value);
      };
      t.get_CanGoForward = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_CanGoForward", "");
        return give(FALSE, value);
      };
      t.get_BrowserProcessId = [](auto* This, UINT32* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_BrowserProcessId", "");
        // The number that the BrowserProcessExited arguments give as well.
        return give<UINT32>(4242, value);
      };
      t.get_DocumentTitle = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_DocumentTitle", "");
        return co_string(L"", value);
      };
      t.get_ContainsFullScreenElement = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.get_ContainsFullScreenElement", "");
        return give(FALSE, value);
      };
      t.PostWebMessageAsJson = [](auto* This, LPCWSTR json) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.PostWebMessageAsJson", narrow(json));
        return S_OK;
      };
      t.PostWebMessageAsString = [](auto* This, LPCWSTR text) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.PostWebMessageAsString", narrow(text));
        return S_OK;
      };
      t.OpenDevToolsWindow = [](auto* This) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.OpenDevToolsWindow", "");
        return S_OK;
      };
      t.AddWebResourceRequestedFilter = [](auto* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.AddWebResourceRequestedFilter", filter_text(uri, context));
        if (uri == nullptr) return E_INVALIDARG;
        // A filter without source kinds gets those of a document, so a request that
        // web_resource_requested plays with another source kind does not match it.
        self.state.filters.push_back({uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
        return S_OK;
      };
      t.RemoveWebResourceRequestedFilter = [](auto* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
        ENTER(WebView, "ICoreWebView2.RemoveWebResourceRequestedFilter", filter_text(uri, context));
        // Removes all filters with this pattern and context, whatever their source kinds and
        // however often they were added. One that is not found is no error.
        std::erase_if(self.state.filters, [&](const State::Filter& filter) {
          return filter.uri == wide(uri) && filter.context == context;
        });
        return S_OK;
      };
      t.AddWebResourceRequestedFilterWithRequestSourceKinds =
          [](auto* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
        ENTER(WebView, "ICoreWebView2_22.AddWebResourceRequestedFilterWithRequestSourceKinds",
              filter_text(uri, context, kinds));
        if (uri == nullptr) return E_INVALIDARG;
        // Added even when an equal one exists. Two equal filters do not make an event fire twice,
        // as the request is merely checked for any match.
        self.state.filters.push_back({uri, context, static_cast<int>(kinds)});
        return S_OK;
      };
      t.RemoveWebResourceRequestedFilterWithRequestSourceKinds =
          [](auto* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
        ENTER(WebView, "ICoreWebView2_22.RemoveWebResourceRequestedFilterWithRequestSourceKinds",
              filter_text(uri, context, kinds));
        // The kinds must be equal here, not merely overlap: a filter for kinds 5 is not narrowed
        // by removing kinds 1.
        std::erase_if(self.state.filters, [&](const State::Filter& filter) {
          return filter.uri == wide(uri) && filter.context == context && filter.kinds == static_cast<int>(kinds);
        });
        return S_OK;
      };
      t.get_Profile = [](auto* This, ICoreWebView2Profile** value) -> HRESULT {
        ENTER(WebView, "ICoreWebView2_13.get_Profile", "");
        if (value == nullptr) return E_POINTER;
        // Each view has a profile object of its own, made along with its controller.
        self.state.profile->add_ref();
        *value = self.state.profile->template as<ICoreWebView2Profile>();
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// Left, top, right and bottom with commas: a rectangle of 800 by 600 at the origin is recorded as
// "0,0,800,600".
std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Closing lets go of every event handler but the environments', and of the script completions that will
// never run.
void close_web_view(State& state) {
  // Set before any handler is released: a handler destroyed below may run the program's code, and
  // calls it makes on this view must already fail.
  state.closed = true;
  if (!other_view_live(state)) state.browser.running = false;  // its last web view went
  // An environment outlives its web views: its handlers stay until removed; other web views keep theirs.
  for (std::size_t i = 0; i < state.fakes.size(); ++i) {
    // Chosen by view, so the objects of other web views keep their handlers. The loop counts an
    // index and reads the size anew each round, as releasing a handler may lead to new objects in
    // the list.
    if (state.fakes[i]->view == state.active && std::string_view(state.fakes[i]->name) != "ICoreWebView2Environment") {
      state.fakes[i]->release_handlers();
    }
  }
  // Emptied before the release, for the same reason as in release_handlers. The handlers are let
  // go of without being called, so a program waiting for a result has to cope with never getting
  // one.
  auto pending = std::move(state.pending_scripts);
  state.pending_scripts.clear();
  for (auto& script : pending) IUnknown_Release(script.handler);
}

// The parent window goes (DestroyWindow destroys its children after its own WM_DESTROY): a creation under
// way completes with E_ABORT before DestroyWindow returns, as WebView2.idl says; a web view still open
// closes itself.
void parent_window_destroyed(State& state) {
  // Taken out before it is invoked, so the creation no longer counts as pending while the
  // program's handler runs.
  if (IUnknown* handler = std::exchange(state.controller_handler, nullptr)) {
    state.note("call", {"CreateCoreWebView2Controller completed inside DestroyWindow", "E_ABORT", 0});
    auto* typed = reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(handler);
    typed->lpVtbl->Invoke(typed, E_ABORT, nullptr);
    // The reference taken in CreateCoreWebView2Controller, kept until the call is over so the
    // handler cannot vanish inside it.
    IUnknown_Release(handler);
    return;
  }
  if (state.controller != nullptr && !state.closed) {
    // Lets a test tell this from a Close made by the program, which leaves the mark unset.
    state.closed_with_parent = true;
    close_web_view(state);
  }
}

// Watches the parent window from inside it: a child window gets its own WM_DESTROY as the parent
// goes. The runtime clears the pointer stored with the window before destroying the window itself,
// so this reacts to the parent's end alone.
LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      // The child id was set to the view's index, so the right view is active while its parent
      // goes, even if the test addresses another one. It is put back when the scope ends.
      const ActiveView of_host(*state, GetDlgCtrlID(window));
      // The window is already being destroyed; forgetting it here keeps later steps from
      // destroying it again.
      state->host = nullptr;
      parent_window_destroyed(*state);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Makes an invisible child of zero size whose purpose is to notice the parent's end.
HWND make_host_window(State& state, HWND parent) {
  // The class is registered once per process and shared by all runtimes made in it. It stays 0 if
  // the registration failed, and views then have no host window.
  static const ATOM host_class = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = host_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"KelvoScriptedWebViewHost";
    return RegisterClassExW(&type);
  }();
  // Without a parent there is nothing to watch; the creation goes on and the view closes in other
  // ways.
  if (host_class == 0 || parent == nullptr) return nullptr;
  // Its child id is the view's.
  HWND host = CreateWindowExW(0, L"KelvoScriptedWebViewHost", L"", WS_CHILD, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(state.active)), GetModuleHandleW(nullptr),
                              nullptr);
  // Given after the window exists. Messages sent during its creation find no pointer, and do not
  // need one, as the procedure uses it for WM_DESTROY alone.
  if (host != nullptr) SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  return host;
}

// A browser process runs on `folder` with options other than these.
bool shares_browser_with_other_options(const State& state, const std::wstring& folder, const std::wstring& arguments,
                                       const std::wstring& language) {
  // The folder is compared without regard to case, as Windows paths are, while the options must be
  // identical. With no process running nothing can conflict, whatever texts are left over from the
  // last one.
  return state.browser.running && _wcsicmp(state.browser.user_data_folder.c_str(), folder.c_str()) == 0 &&
         (state.browser.arguments != arguments || state.browser.language != language);
}

// A new web view after the last one's browser process ended or its creation failed: what the tests drive
// from now on is the new one, and every object of the old one stays closed.
void start_generation(State& state) {
  // The number that separates old from new: Fake::enter compares it, so objects of the earlier web
  // view go on failing although `closed` is reset in the next line.
  ++state.generation;
  state.closed = false;
  state.closed_with_parent = false;
  state.closed_with_browser = false;
  // The pointer is cleared first, so that the WM_DESTROY this causes does not reach
  // parent_window_destroyed and mark the new web view as closed.
  if (state.host != nullptr) {
    SetWindowLongPtrW(state.host, GWLP_USERDATA, 0);
    DestroyWindow(state.host);
    state.host = nullptr;
  }
  // Forgotten here but not deleted: State::fakes still owns the old objects, and the program may
  // hold pointers to them.
  state.controller = state.webview = state.settings = state.profile = nullptr;
  state.controller_environment = nullptr;
  state.controller_failed = false;
  // Frame numbers start from 1 again, since they are positions in this list.
  state.frames.clear();
  state.filters.clear();
  state.held_messages.clear();
  state.pending_source.clear();
  state.source.clear();
}

// The controller's interface. Its properties are stored and given back; what concerns the view as
// a whole, such as the parent window and the closing, lives in the view's fields.
struct Controller final : Fake {
  explicit Controller(State& state_)
      : Fake(state_, "ICoreWebView2Controller", &vtable(),
             {{&IID_ICoreWebView2Controller, false}, {&IID_ICoreWebView2Controller2, true},
              {&IID_ICoreWebView2Controller3, true}, {&IID_ICoreWebView2Controller4, true}}) {
    goes_with_controller = true;
  }
  BOOL visible = TRUE;
  RECT bounds{};
  double zoom = 1.0;
  // Alpha, red, green and blue in the SDK's order, so this is opaque white.
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  double scale = 1.0;
  BOOL detect_scale = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  BOOL external_drop = TRUE;

  static const ICoreWebView2Controller4Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Controller4);
      t.get_IsVisible = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.get_IsVisible", "");
        return give(self.visible, value);
      };
      t.put_IsVisible = [](auto* This, BOOL value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.put_IsVisible", bool_text(value));
        self.visible = value;
        return S_OK;
      };
      t.get_Bounds = [](auto* This, RECT* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.get_Bounds", "");
        return give(self.bounds, value);
      };
      t.put_Bounds = [](auto* This, RECT value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.put_Bounds", rect_text(value));
        self.bounds = value;
        return S_OK;
      };
      t.get_ZoomFactor = [](auto* This, double* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.get_ZoomFactor", "");
        return give(self.zoom, value);
      };
      t.put_ZoomFactor = [](auto* This, double value) -> HRESULT {
        // std::to_string writes six decimals, so a test has to look for "1.250000" when the
        // program puts 1.25.
        ENTER(Controller, "ICoreWebView2Controller.put_ZoomFactor", std::to_string(value));
        self.zoom = value;
        return S_OK;
      };
      t.SetBoundsAndZoomFactor = [](auto* This, RECT bounds, double zoom) -> HRESULT {
        // Both values in one text, for example "0,0,800,600 1.500000".
        ENTER(Controller, "ICoreWebView2Controller.SetBoundsAndZoomFactor", rect_text(bounds) + " " + std::to_string(zoom));
        self.bounds = bounds;
        self.zoom = zoom;
        return S_OK;
      };
      t.MoveFocus = [](auto* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
        // The reason is recorded; no focus moves and GotFocus is not fired.
        ENTER(Controller, "ICoreWebView2Controller.MoveFocus", std::to_string(reason));
        return S_OK;
      };
      EVENT(t, Controller, "ICoreWebView2Controller", ZoomFactorChanged);
      EVENT(t, Controller, "ICoreWebView2Controller", MoveFocusRequested);
      EVENT(t, Controller, "ICoreWebView2Controller", GotFocus);
      EVENT(t, Controller, "ICoreWebView2Controller", LostFocus);
      EVENT(t, Controller, "ICoreWebView2Controller", AcceleratorKeyPressed);
      t.get_ParentWindow = [](auto* This, HWND* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.get_ParentWindow", "");
        return give(self.state.parent, value);
      };
      t.put_ParentWindow = [](auto* This, HWND value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.put_ParentWindow", "");
        // Kept to be read back, by the program here and by the test through parent_window().
        self.state.parent = value;
        return S_OK;
      };
      t.NotifyParentWindowPositionChanged = [](auto* This) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.NotifyParentWindowPositionChanged", "");
        return S_OK;
      };
      t.Close = [](auto* This) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.Close", "");
        // ENTER has let the call through because the view was still open. A second Close is
        // stopped there instead: it fails like other late calls and is recorded as a problem.
        close_web_view(self.state);
        return S_OK;
      };
      t.get_CoreWebView2 = [](auto* This, ICoreWebView2** value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller.get_CoreWebView2", "");
        if (value == nullptr) return E_POINTER;
        if (self.state.closed) {
          *value = nullptr;
          return S_OK;
        }
        // The same web view object each time, with one more reference for the caller.
        self.state.webview->add_ref();
        *value = self.state.webview->template as<ICoreWebView2>();
        return S_OK;
      };
      t.get_DefaultBackgroundColor = [](auto* This, COREWEBVIEW2_COLOR* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller2.get_DefaultBackgroundColor", "");
        return give(self.background, value);
      };
      t.put_DefaultBackgroundColor = [](auto* This, COREWEBVIEW2_COLOR value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller2.put_DefaultBackgroundColor",
              std::to_string(value.A) + "," + std::to_string(value.R) + "," + std::to_string(value.G) + "," +
                  std::to_string(value.B));
        self.background = value;
        return S_OK;
      };
      t.get_RasterizationScale = [](auto* This, double* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.get_RasterizationScale", "");
        return give(self.scale, value);
      };
      t.put_RasterizationScale = [](auto* This, double value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.put_RasterizationScale", std::to_string(value));
        self.scale = value;
        return S_OK;
      };
      t.get_ShouldDetectMonitorScaleChanges = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.get_ShouldDetectMonitorScaleChanges", "");
        return give(self.detect_scale, value);
      };
      t.put_ShouldDetectMonitorScaleChanges = [](auto* This, BOOL value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.put_ShouldDetectMonitorScaleChanges", bool_text(value));
        self.detect_scale = value;
        return S_OK;
      };
      EVENT(t, Controller, "ICoreWebView2Controller3", RasterizationScaleChanged);
      t.get_BoundsMode = [](auto* This, COREWEBVIEW2_BOUNDS_MODE* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.get_BoundsMode", "");
        return give(self.bounds_mode, value);
      };
      t.put_BoundsMode = [](auto* This, COREWEBVIEW2_BOUNDS_MODE value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller3.put_BoundsMode", std::to_string(value));
        self.bounds_mode = value;
        return S_OK;
      };
      t.get_AllowExternalDrop = [](auto* This, BOOL* value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller4.get_AllowExternalDrop", "");
        return give(self.external_drop, value);
      };
      t.put_AllowExternalDrop = [](auto* This, BOOL value) -> HRESULT {
        ENTER(Controller, "ICoreWebView2Controller4.put_AllowExternalDrop", bool_text(value));
        self.external_drop = value;
        return S_OK;
      };
      return t;
    }();
    return table;
  }
};

// As for the web view, the first version comes without the mark, so a scripted older runtime
// answers to ICoreWebView2Environment alone.
std::vector<Fake::Iid> environment_iids() {
  static const IID* const versions[] = {
      &IID_ICoreWebView2Environment2,  &IID_ICoreWebView2Environment3,  &IID_ICoreWebView2Environment4,
      &IID_ICoreWebView2Environment5,  &IID_ICoreWebView2Environment6,  &IID_ICoreWebView2Environment7,
      &IID_ICoreWebView2Environment8,  &IID_ICoreWebView2Environment9,  &IID_ICoreWebView2Environment10,
      &IID_ICoreWebView2Environment11, &IID_ICoreWebView2Environment12, &IID_ICoreWebView2Environment13,
      &IID_ICoreWebView2Environment14, &IID_ICoreWebView2Environment15};
  std::vector<Fake::Iid> iids{{&IID_ICoreWebView2Environment, false}};
  for (const IID* iid : versions) iids.push_back({iid, true});
  return iids;
}

// The factory for web views and responses. It keeps the folder and the options it was created
// with, because they decide whether it may join a running browser process and become that
// process's own when its first web view starts it.
struct Environment final : Fake {
  Environment(State& state_, const Creation& creation)
      : Fake(state_, "ICoreWebView2Environment", &vtable(), environment_iids()),
        user_data_folder(creation.user_data_folder),
        arguments(creation.additional_browser_arguments),
        language(creation.language) {
    // It belongs to no web view. ENTER then leaves the active view in place, so a controller is
    // made with the addressed one as the starting point, and closing a web view does not touch the
    // environment's handlers.
    view = -1;
  }
  std::wstring user_data_folder;
  std::wstring arguments;
  std::wstring language;

  static const ICoreWebView2Environment15Vtbl& vtable() {
    static const auto table = [] {
      auto t = STUBS(ICoreWebView2Environment15);
      t.CreateCoreWebView2Controller = [](auto* This, HWND parent,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
        ENTER(Environment, "ICoreWebView2Environment.CreateCoreWebView2Controller", "");
        if (handler == nullptr) return E_POINTER;
        State& state = self.state;
        // One creation at a time for a view. The refusal comes at once and the handler is not
        // called; the creation under way is not disturbed.
        if (state.controller_handler != nullptr) {
          state.note("problem", {"a second controller was asked for while one was being made", {}, 0});
          return E_UNEXPECTED;
        }
        // The browser process this environment would join started meanwhile with other options: the
        // creation completes with the refusal, and no web view is made.
        if (shares_browser_with_other_options(state, self.user_data_folder, self.arguments, self.language)) {
          // The call itself succeeds, and complete_controller delivers this status to the handler
          // with no controller. The fields of an existing view are left alone.
          state.controller_refusal = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
          state.controller_handler = reinterpret_cast<IUnknown*>(handler);
          IUnknown_AddRef(state.controller_handler);
          return S_OK;
        }
        // A web view that closed while its browser process runs on keeps its index; with the process gone, the
        // creation of a new environment made its view anew.
        if (state.controller != nullptr && (!state.closed || state.browser.running)) add_view(state);
        // If a view was added just before, State's fields are already the new one's, so all that
        // is stored from here on belongs to it. complete_controller takes the browser process's
        // folder and options from this environment.
        state.controller_environment = &self;
        state.parent = parent;
        // Made after the view was chosen, as the window's child id is the active index.
        state.host = make_host_window(state, parent);
        // The objects belong to the thread that asked for them, as the runtime's do.
        state.controller = new Controller(state);
        // The constructors of these read the generation and the active view from State, which is
        // another reason for the order here.
        state.webview = new WebView(state);
        state.settings = new Settings(state);
        state.profile = new Profile(state);
        // The handler waits for complete_controller, so it is not called before this method has
        // returned, and the test can let other things happen first.
        state.controller_handler = reinterpret_cast<IUnknown*>(handler);
        IUnknown_AddRef(state.controller_handler);
        return S_OK;
      };
      t.CreateWebResourceResponse = [](auto* This, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                       ICoreWebView2WebResourceResponse** response) -> HRESULT {
        ENTER(Environment, "ICoreWebView2Environment.CreateWebResourceResponse",
              std::to_string(status) + " " + narrow(reason));
        if (response == nullptr) return E_POINTER;
        // The content stream gets a reference in the constructor. A null reason or null headers
        // become empty texts.
        auto* made = new WebResourceResponse(self.state, content, status, wide(reason), wide(headers));
        made->add_ref();
        *response = made->as<ICoreWebView2WebResourceResponse>();
        return S_OK;
      };
      t.get_BrowserVersionString = [](auto* This, LPWSTR* value) -> HRESULT {
        ENTER(Environment, "ICoreWebView2Environment.get_BrowserVersionString", "");
        // An empty text when the script names no version, although an environment exists.
        return co_string(self.state.script.browser_version.value_or(L""), value);
      };
      EVENT(t, Environment, "ICoreWebView2Environment", NewBrowserVersionAvailable);
      EVENT(t, Environment, "ICoreWebView2Environment5", BrowserProcessExited);
      return t;
    }();
    return table;
  }
};

// Reads one text option of the program's options object. The getter is the slot taken from that
// object's vtable, so the same few lines serve all the options.
std::wstring read_option(ICoreWebView2EnvironmentOptions* options,
                         HRESULT(STDMETHODCALLTYPE* getter)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
  LPWSTR text = nullptr;
  // A visible mark in the recorded creation, to tell a getter that failed from an option that was
  // left empty.
  if (FAILED(getter(options, &text))) return L"(failed)";
  std::wstring value = wide(text);
  // The text came in task memory and is ours to free; freeing a null one does nothing.
  CoTaskMemFree(text);
  return value;
}

HRESULT STDAPICALLTYPE create_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                                          ICoreWebView2EnvironmentOptions* options,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The test's runtime is found through `serving`, as this function has the loader's signature and
  // no room for a pointer. The checks below go from the calling thread to the arguments to the
  // runtime's state, and the first that fails gives the answer.
  ScriptedRuntime* runtime = serving.load();
  if (runtime == nullptr) return E_UNEXPECTED;
  State& state = *runtime->state_for_entry_points();
  // Filled in before any check, so a test can see what was passed even when the creation is
  // refused.
  Creation creation;
  creation.called = true;
  creation.browser_folder = wide(browser_folder);
  creation.user_data_folder = wide(user_data_folder);
  // Without options the three texts stay empty and options_given false, which differs from options
  // that are given but empty.
  if (options != nullptr) {
    creation.options_given = true;
    creation.additional_browser_arguments = read_option(options, options->lpVtbl->get_AdditionalBrowserArguments);
    creation.language = read_option(options, options->lpVtbl->get_Language);
    creation.target_compatible_browser_version =
        read_option(options, options->lpVtbl->get_TargetCompatibleBrowserVersion);
  }
  // As the runtime: its objects need a single-threaded apartment on the calling thread.
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  HRESULT answer = S_OK;
  // COM was not initialised on this thread. In the second case another thread has a multithreaded
  // apartment, which a thread without one of its own is implicitly counted in.
  if (FAILED(CoGetApartmentType(&type, &qualifier)) ||
      (type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA)) {
    answer = CO_E_NOTINITIALIZED;
  } else if (type == APTTYPE_MTA) {
    // The thread has joined the multithreaded apartment itself, and that cannot be changed from
    // here.
    answer = RPC_E_CHANGED_MODE;
  } else if (handler == nullptr) {
    answer = E_POINTER;
  } else if (state.environment_handler != nullptr) {
    answer = E_UNEXPECTED;
    state.note("problem", {"a second environment was asked for while one was being made", {}, 0});
  } else if (shares_browser_with_other_options(state, creation.user_data_folder, creation.additional_browser_arguments,
                                               creation.language)) {
    // WebView2.idl: the options must match those of the web views running in the shared browser process.
    answer = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  // Recorded for each call, refused ones too, and before the answer is final.
  state.note("call", {"CreateCoreWebView2EnvironmentWithOptions", "", 0});
  // A scripted failure replaces a success but not a refusal, so the reasons found above keep their
  // own error codes.
  if (auto failure = state.script.failures.find("CreateCoreWebView2EnvironmentWithOptions");
      SUCCEEDED(answer) && failure != state.script.failures.end()) {
    answer = failure->second;
  }
  // The final answer, the scripted one included, goes into the record that creation() returns.
  creation.answer = answer;
  {
    std::lock_guard lock(state.mutex);
    state.creation = creation;
  }
  // A refused creation ends here: no object is made, the handler is neither held nor called, and
  // the thread for events stays what it was.
  if (FAILED(answer)) return answer;
  // From now on may_fire expects the test's steps on this thread.
  state.ui_thread = GetCurrentThreadId();
  // A fresh start needs both: the browser process gone, and the addressed view closed or its
  // creation failed. While another web view keeps the process running the old view is left as it
  // is, and the next controller gets a view of its own.
  if (!state.browser.running && state.controller != nullptr && (state.closed || state.controller_failed)) {
    start_generation(state);
  }
  // Made now, but the program gets it when complete_environment calls the handler. If the script
  // completes with a failure, the object is kept and not handed out.
  state.environment = new Environment(state, creation);
  state.environment_handler = reinterpret_cast<IUnknown*>(handler);
  IUnknown_AddRef(state.environment_handler);
  return S_OK;
}

// Answers which browser is installed. A script without a version plays a machine that has none,
// and the folder argument is ignored.
HRESULT STDAPICALLTYPE browser_version(PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  ScriptedRuntime* runtime = serving.load();
  if (runtime == nullptr || !runtime->state_for_entry_points()->script.browser_version) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // The version is a UTF-16 text from the script, copied into task memory for the caller.
  return co_string(*runtime->state_for_entry_points()->script.browser_version, version);
}

}  // namespace

// ---- The test's side.

ScriptedRuntime::ScriptedRuntime(Script script) : state_(std::make_unique<State>()) {
  // The state must be complete before the next line makes the runtime visible to the entry points.
  state_->script = std::move(script);
  serving.store(this);
}

ScriptedRuntime::~ScriptedRuntime() {
  // compare_exchange writes to its first argument, so it gets a copy of `this`. If a later runtime
  // has taken over meanwhile, the exchange fails and that one goes on serving.
  ScriptedRuntime* self = this;
  serving.compare_exchange_strong(self, nullptr);
  State& state = *state_;
  // Each view is made active in turn, since the code below works on State's own fields.
  for (int view = 0; view < static_cast<int>(state.views.size()); ++view) {
    activate(state, view);
    if (state.host != nullptr) {
      // Cleared first, so the window's end does not call into a runtime that is being taken apart.
      SetWindowLongPtrW(state.host, GWLP_USERDATA, 0);
      DestroyWindow(state.host);
    }
    // A creation that was never completed: its handler is let go of without being called. The same
    // goes for the scripts below.
    if (state.controller_handler) IUnknown_Release(state.controller_handler);
    for (auto& script : state.pending_scripts) IUnknown_Release(script.handler);
  }
  // Without this the callback could still fire later and complete calls of whichever runtime
  // serves then.
  if (state.devtools_timer != 0) KillTimer(nullptr, state.devtools_timer);
  for (auto* handler : state.pending_devtools) IUnknown_Release(handler);
  // All handlers go before any object is deleted. Destroying them may release the program's
  // references to these objects, which brings their counts down before the loop below looks at
  // them.
  for (std::size_t i = 0; i < state.fakes.size(); ++i) state.fakes[i]->release_handlers();
  if (state.environment_handler) IUnknown_Release(state.environment_handler);
  // An object somebody still holds stays, so that a late call finds it rather than freed memory.
  for (Fake* fake : state.fakes) {
    // At 1 or less nobody outside holds the object. The count is read when the loop reaches the
    // object, so arguments deleted early may still free a response made after them.
    if (fake->references.load() <= 1) delete fake;
  }
}

Script& ScriptedRuntime::script() { return state_->script; }
ScriptedRuntime* ScriptedRuntime::current() { return serving.load(); }
// Returned without a type; the callers cast it back to the SDK's signature, which has to be that
// of create_environment above.
void* ScriptedRuntime::create_environment_entry() { return reinterpret_cast<void*>(&create_environment); }
void* ScriptedRuntime::browser_version_entry() { return reinterpret_cast<void*>(&browser_version); }
// Lets the two free entry point functions reach the private state.
ScriptedRuntime::State* ScriptedRuntime::state_for_entry_points() { return state_.get(); }

bool ScriptedRuntime::complete_environment() {
  State& state = *state_;
  // Cleared before the handler runs, so that a program asking for another environment from inside
  // the handler is not told that one is still being made.
  IUnknown* handler = std::exchange(state.environment_handler, nullptr);
  if (handler == nullptr) return false;
  // On failure the handler gets null in place of the environment, as the two always go together.
  const HRESULT status = state.script.environment_status;
  auto* typed = reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(handler);
  typed->lpVtbl->Invoke(typed, status,
                        FAILED(status) ? nullptr : state.environment->as<ICoreWebView2Environment>());
  // Held until the handler has returned; it may be the last reference to it.
  IUnknown_Release(handler);
  return true;
}

bool ScriptedRuntime::complete_controller() {
  State& state = *state_;
  // The pending creation of the addressed view, if there is one. With several web views under way
  // the test addresses each in turn.
  IUnknown* handler = std::exchange(state.controller_handler, nullptr);
  if (handler == nullptr) return false;
  // The creation was refused when it was asked for, so neither the script's status nor the browser
  // process plays a part here.
  if (FAILED(state.controller_refusal)) {
    auto* refused = reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(handler);
    // Read and reset in one step, so the refusal is used once and the next creation on this view
    // starts without it.
    refused->lpVtbl->Invoke(refused, std::exchange(state.controller_refusal, S_OK), nullptr);
    IUnknown_Release(handler);
    return true;
  }
  HRESULT status = state.script.controller_status;
  // A failure meant for one creation wins over the lasting status and is used up by it.
  if (FAILED(state.script.controller_fails_once)) status = std::exchange(state.script.controller_fails_once, S_OK);
  // Remembered for create_environment, which starts a new web view under the same index after a
  // failure.
  state.controller_failed = FAILED(status);
  // The first web view starts the browser process, with the folder and the options of its
  // environment. Later ones join it and leave these as they are. Done before the handler is
  // called, so what the program does inside it already finds the process running.
  if (SUCCEEDED(status) && !state.browser.running && state.controller_environment != nullptr) {
    const auto& environment = static_cast<const Environment&>(*state.controller_environment);
    state.browser = {.running = true,
                     .user_data_folder = environment.user_data_folder,
                     .arguments = environment.arguments,
                     .language = environment.language};
  }
  auto* typed = reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(handler);
  // On failure the objects made at the request exist, but the program is handed null.
  typed->lpVtbl->Invoke(typed, status, FAILED(status) ? nullptr : state.controller->as<ICoreWebView2Controller>());
  IUnknown_Release(handler);
  return true;
}

int ScriptedRuntime::complete_scripts() {
  State& state = *state_;
  // The list is taken out whole. A handler that asks for another script puts it into the now empty
  // list, where it waits for the next call, so one call completes one round.
  auto pending = std::move(state.pending_scripts);
  state.pending_scripts.clear();
  for (auto& script : pending) {
    if (script.kind == State::Completion::executed) {
      auto* typed = reinterpret_cast<ICoreWebView2ExecuteScriptCompletedHandler*>(script.handler);
      // The result of a script as JSON text; null is what a script without a value yields.
      typed->lpVtbl->Invoke(typed, S_OK, L"null");
    } else if (script.kind == State::Completion::cleared) {
      auto* typed = reinterpret_cast<ICoreWebView2ClearBrowsingDataCompletedHandler*>(script.handler);
      // This handler's interface takes a status and no result.
      typed->lpVtbl->Invoke(typed, state.script.clearing_status);
    } else {
      // The number goes up across all views, so the first two scripts added anywhere get
      // "script-1" and "script-2".
      const std::wstring id = L"script-" + std::to_wstring(state.next_script_id++);
      auto* typed = reinterpret_cast<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*>(script.handler);
      typed->lpVtbl->Invoke(typed, S_OK, id.c_str());
    }
    IUnknown_Release(script.handler);
  }
  // The size of the round taken out above, not counting what the handlers have asked for since.
  return static_cast<int>(pending.size());
}

int ScriptedRuntime::complete_devtools_calls() {
  State& state = *state_;
  // A Windows timer repeats until it is killed. Setting the number back to 0 before the handlers
  // run lets a DevTools call made inside one start a new timer.
  if (state.devtools_timer != 0) KillTimer(nullptr, std::exchange(state.devtools_timer, 0));
  // Taken out whole, as in complete_scripts. The timer's callback comes here as does a test that
  // does not want to wait for it.
  auto pending = std::move(state.pending_devtools);
  state.pending_devtools.clear();
  // One status answers all the calls of the round; with a failure the result text is an error
  // object in JSON rather than an empty one.
  const bool failed = FAILED(state.script.devtools_status);
  for (auto* handler : pending) {
    auto* typed = reinterpret_cast<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*>(handler);
    typed->lpVtbl->Invoke(typed, state.script.devtools_status,
                          failed ? LR"({"code":-32000,"message":"scripted failure"})" : L"{}");
    IUnknown_Release(handler);
  }
  return static_cast<int>(pending.size());
}

bool ScriptedRuntime::environment_pending() const { return state_->environment_handler != nullptr; }
bool ScriptedRuntime::controller_pending() const { return state_->controller_handler != nullptr; }

namespace {

// Lent to the handler for the length of the call, without a reference: a program that wants to
// keep the sender has to take one.
ICoreWebView2* sender_of(State& state) { return state.webview->as<ICoreWebView2>(); }

}  // namespace

NavigationOutcome ScriptedRuntime::navigation_starting(const std::wstring& uri, bool user_initiated, bool redirected) {
  State& state = *state_;
  if (!state.may_fire("NavigationStarting")) return {};
  // Counted before use, so the first navigation is 1 and 0 stays free to mean none, as
  // navigation_completed uses it.
  const std::uint64_t id = ++state.navigation_id;
  auto* args = new NavigationStartingArgs(state, uri, user_initiated, redirected, id, 0);
  // The kind set by navigate_in_history holds for one navigation and goes back to a new document
  // here.
  args->kind = static_cast<COREWEBVIEW2_NAVIGATION_KIND>(
      std::exchange(state.next_navigation_kind, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT));
  state.webview->fire<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2NavigationStartingEventArgs>());
  });
  // A cancelled navigation does not commit: the page keeps its address, and what was pending
  // before stays pending.
  if (!args->cancel) state.pending_source = uri;
  // The id lets a test complete this navigation by number even after another has started.
  return {args->cancel != FALSE, id};
}

void ScriptedRuntime::source_changed() {
  State& state = *state_;
  // Nothing to commit, no event. That covers content loading that follows no navigation, and a
  // reload, for which content_loading has emptied the field.
  if (state.pending_source.empty() || !state.may_fire("SourceChanged")) return;
  // Changed before the event, so a handler that reads get_Source gets the new address.
  state.source = std::exchange(state.pending_source, L"");
  auto* args = new SourceChangedArgs(state);
  state.webview->fire<ICoreWebView2SourceChangedEventHandler>("SourceChanged", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2SourceChangedEventArgs>());
  });
}

void ScriptedRuntime::content_loading(bool error_page) {
  State& state = *state_;
  if (!state.may_fire("ContentLoading")) return;
  // A reload keeps its address and reports no change of it.
  if (state.pending_source == state.source) state.pending_source.clear();
  // SourceChanged comes ahead of ContentLoading, so by the time the program hears of the content
  // the address is already the new one.
  source_changed();
  auto* args = new ContentLoadingArgs(state, error_page, state.navigation_id, 0);
  state.webview->fire<ICoreWebView2ContentLoadingEventHandler>("ContentLoading", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2ContentLoadingEventArgs>());
  });
}

void ScriptedRuntime::dom_content_loaded() {
  State& state = *state_;
  if (!state.may_fire("DOMContentLoaded")) return;
  // The id of the latest navigation. If a frame has started one since, it is that one's.
  auto* args = new DomContentLoadedArgs(state, state.navigation_id, 0);
  state.webview->fire<ICoreWebView2DOMContentLoadedEventHandler>("DOMContentLoaded", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2DOMContentLoadedEventArgs>());
  });
}

void ScriptedRuntime::navigation_completed(bool success, int web_error_status, int http_status,
                                           std::uint64_t navigation_id) {
  State& state = *state_;
  if (!state.may_fire("NavigationCompleted")) return;
  // A given id lets the test complete an earlier navigation late, after a newer one has begun; 0
  // takes the latest.
  const std::uint64_t id = navigation_id != 0 ? navigation_id : state.navigation_id;
  auto* args = new NavigationCompletedArgs(state, success, web_error_status, http_status, id, 0);
  state.webview->fire<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2NavigationCompletedEventArgs>());
  });
}

bool ScriptedRuntime::navigate(const std::wstring& uri) {
  // Plays a whole navigation in the order the program would see it. When a handler cancels, the
  // later events are left out and no completion is reported.
  if (navigation_starting(uri).cancelled) return true;
  content_loading();
  dom_content_loaded();
  navigation_completed();
  return false;
}

bool ScriptedRuntime::navigate_in_history(const std::wstring& uri, int kind) {
  // Set just before the navigation that uses it up; the events are otherwise those of any other
  // navigation.
  state_->next_navigation_kind = kind;
  return navigate(uri);
}

bool ScriptedRuntime::navigate_unanswered(const std::wstring& uri, int web_error_status) {
  if (navigation_starting(uri).cancelled) return true;
  // A page that could not be reached still loads a document, the browser's error page, so the
  // events are the usual ones with the error marked. The completion has no success and the HTTP
  // status 0, as no server answered.
  content_loading(/*error_page=*/true);
  dom_content_loaded();
  navigation_completed(false, web_error_status, 0);
  return false;
}

bool ScriptedRuntime::navigate_answered(const std::wstring& uri, int http_status) {
  if (navigation_starting(uri).cancelled) return true;
  content_loading();
  dom_content_loaded();
  // A page that came with an error status is loaded as usual and then reported as failed: 404
  // gives false, 200 and 304 give true.
  navigation_completed(http_status < 400, 0, http_status);
  return false;
}

void ScriptedRuntime::string_document_loads() {
  // A document given as text is announced under a data address, which is what the program has to
  // let through for its own content to appear.
  if (navigation_starting(L"data:text/html;charset=utf-8;base64,").cancelled) return;
  // Once loaded the document's address is the empty page's. If the view already shows that
  // address, content_loading sees no change and no SourceChanged is fired.
  if (!state_->pending_source.empty()) state_->pending_source = L"about:blank";
  content_loading();
  dom_content_loaded();
  navigation_completed(true, 0, 0);
}

void ScriptedRuntime::web_message(const std::wstring& source, std::optional<std::wstring> text, const std::wstring& json) {
  State& state = *state_;
  if (!state.may_fire("WebMessageReceived")) return;
  // The source is what the caller says and not the view's own address, so a message can arrive
  // from a document that has since been left.
  auto* args = new WebMessageArgs(state, source, std::move(text), json, 0);
  state.webview->fire<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2WebMessageReceivedEventArgs>());
  });
}

void ScriptedRuntime::process_failed(int kind, int reason, int exit_code) {
  State& state = *state_;
  // The end of the browser process concerns all views and the environments, so it takes a path of
  // its own, on which the reason given here is not used.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    browser_process_exited(exit_code);
    return;
  }
  if (!state.may_fire("ProcessFailed")) return;
  // WebView2.idl: "Any subframes in the WebView will be gone too".
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    // The frames go first, so the program has heard of their end when ProcessFailed arrives.
    // Frames already destroyed are passed over by frame_destroyed itself.
    for (std::size_t id = 1; id <= state.frames.size(); ++id) frame_destroyed(static_cast<int>(id));
  }
  // The web view is not closed by this; it can go on to navigate.
  auto* args = new ProcessFailedArgs(state, kind, reason, exit_code);
  state.webview->fire<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2ProcessFailedEventArgs>());
  });
}

// WebView2.idl: "The WebView automatically moves to the Closed state": its frames go, its window goes, and
// calls made from the event on already fail. The runtime lets go of the handlers after the event.
void ScriptedRuntime::browser_process_exited(int exit_code, bool environments_first) {
  State& state = *state_;
  if (!state.may_fire("ProcessFailed")) return;
  // A copy, since the handlers run before the last use of it and may have a browser process
  // started on another folder.
  const std::wstring folder = state.browser.user_data_folder;
  // WebView2.idl: every environment on the folder hears BrowserProcessExited too, in no promised order.
  auto tell_environments = [&state, folder] {
    // One set of arguments for all the environments told.
    auto* args = new BrowserExitArgs(state, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
    // Counts an index and reads the size each time: a handler may make new objects, which can move
    // the list's storage.
    for (std::size_t i = 0; i < state.fakes.size(); ++i) {
      auto* environment = dynamic_cast<Environment*>(state.fakes[i]);
      // Environments on other folders have browser processes of their own and hear nothing.
      if (environment == nullptr || _wcsicmp(environment->user_data_folder.c_str(), folder.c_str()) != 0) continue;
      environment->fire<ICoreWebView2BrowserProcessExitedEventHandler>("BrowserProcessExited", [&](auto* handler) {
        handler->lpVtbl->Invoke(handler, environment->as<ICoreWebView2Environment>(),
                                args->as<ICoreWebView2BrowserProcessExitedEventArgs>());
      });
    }
  };
  // Ends the active view. The order matters: the frames while events may still fire, then the
  // closed state, then the window, then the event, and last the handlers.
  auto end_view = [&](bool environments_before) {
    for (std::size_t id = 1; id <= state.frames.size(); ++id) frame_destroyed(static_cast<int>(id));
    // After the frames, as frame_destroyed asks may_fire and would be refused on a closed view.
    state.closed = true;
    state.closed_with_browser = true;
    if (state.host != nullptr) {
      // Cleared so that the destruction is not taken for the end of the parent window, which would
      // close the view by another path and set closed_with_parent.
      SetWindowLongPtrW(state.host, GWLP_USERDATA, 0);
      DestroyWindow(state.host);
      state.host = nullptr;
    }
    if (environments_before) tell_environments();
    // Fired without asking may_fire, which would refuse now. The program gets the event on a view
    // that is closed already, as the process was gone before anyone heard.
    auto* args = new ProcessFailedArgs(state, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                                       COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED, exit_code);
    state.webview->fire<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed", [&](auto* handler) {
      handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2ProcessFailedEventArgs>());
    });
    // Lets go of the handlers, which were still needed for the event just fired.
    close_web_view(state);
  };
  // Turned off ahead of the events, so while handlers run the options of the ended process are no
  // longer compared with those of a new environment.
  state.browser.running = false;
  end_view(environments_first);
  // Every other web view of the process goes with it.
  for (int view = 0; view < view_count(); ++view) {
    // Makes each view active for its own events and ends the scope before the next. The view ended
    // above is closed by now and is skipped.
    const ActiveView other(state, view);
    // The environments are told once for the whole process, so the other views leave that out.
    if (state.controller != nullptr && !state.closed) end_view(false);
  }
  if (!environments_first) tell_environments();
}

NewWindowOutcome ScriptedRuntime::new_window_requested(const std::wstring& uri, bool user_initiated,
                                                       const std::wstring& name) {
  State& state = *state_;
  if (!state.may_fire("NewWindowRequested")) return {};
  auto* args = new NewWindowArgs(state, uri, user_initiated, name);
  state.webview->fire<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2NewWindowRequestedEventArgs>());
  });
  // Read when all handlers have returned. With a deferral open these are the values so far, and
  // the program may still change its mind.
  return {args->handled != FALSE, args->new_window != nullptr, args->deferred()};
}

PermissionOutcome ScriptedRuntime::permission_requested(const std::wstring& uri, int kind, bool user_initiated) {
  State& state = *state_;
  if (!state.may_fire("PermissionRequested")) return {};
  auto* args = new PermissionArgs(state, uri, kind, user_initiated, 0);
  state.webview->fire<ICoreWebView2PermissionRequestedEventHandler>("PermissionRequested", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2PermissionRequestedEventArgs>());
  });
  // The state is handed on as the SDK's number, the default one if no handler decided.
  return {static_cast<int>(args->permission), args->handled != FALSE, args->deferred()};
}

DownloadOutcome ScriptedRuntime::download_starting(const std::wstring& uri, const std::wstring& mime_type,
                                                   const std::wstring& suggested_path) {
  State& state = *state_;
  if (!state.may_fire("DownloadStarting")) return {};
  // Made before the arguments that point to it. The program may keep it after the event, to cancel
  // the download later.
  auto* operation = new DownloadOperation(state, uri, mime_type, suggested_path);
  auto* args = new DownloadArgs(state, operation, suggested_path);
  state.webview->fire<ICoreWebView2DownloadStartingEventHandler>("DownloadStarting", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2DownloadStartingEventArgs>());
  });
  // The first value is the cancel put on the arguments, the last a Cancel on the operation itself,
  // as far as it was called during the event.
  return {args->cancel != FALSE, args->handled != FALSE, args->path, args->deferred(), operation->cancelled};
}

WebResourceOutcome ScriptedRuntime::web_resource_requested(const std::wstring& uri, const std::wstring& method,
                                                           int context, int source_kind,
                                                           std::vector<std::pair<std::wstring, std::wstring>> headers) {
  State& state = *state_;
  if (!state.may_fire("WebResourceRequested")) return {};
  // Only requests a filter asks for reach the program.
  const bool wanted = std::any_of(state.filters.begin(), state.filters.end(), [&](const State::Filter& filter) {
    // All three must hold: the pattern covers the address, the context is equal or the filter
    // takes all, and the kinds share a bit. A filter for kinds 5 lets a request of kind 4 through
    // and one of kind 2 not.
    return wildcard_match(filter.uri, uri) &&
           (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
           (filter.kinds & source_kind) != 0;
  });
  // As if the program did not exist: no objects are made, no handler is called and the outcome
  // stays empty.
  if (!wanted) return {};
  auto* request = new WebResourceRequest(state, uri, method);
  // Without headers the request makes an empty set itself when the program first asks.
  if (!headers.empty()) {
    request->headers = new RequestHeaders(state);
    request->headers->headers = std::move(headers);
  }
  auto* args = new WebResourceArgs(state, request, context, source_kind);
  state.webview->fire<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2WebResourceRequestedEventArgs>());
  });
  // Sent: the runtime reads the response and lets go of it, as it does once the request is answered.
  const auto send = [args]() -> std::optional<Response> {
    // No response means the program leaves the request to the network.
    if (!args->response) return std::nullopt;
    // Everything is copied out, the body included, because the response may be changed or let go
    // of once it is released.
    Response sent{args->response->status, args->response->reason, args->response->headers,
                  read_stream(args->response->content)};
    args->response->release();
    // Forgotten along with the reference, so the arguments' destructor does not give it back a
    // second time.
    args->response = nullptr;
    return sent;
  };
  WebResourceOutcome outcome;
  // Fixed here, after the handlers: a deferral completed inside one of them counts as not
  // deferred, and its response is sent at once.
  outcome.deferred = args->deferred();
  if (outcome.deferred) {
    // Set after the event and run by Deferral.Complete, so the response is read as it stands at
    // that moment. The outcome of this call has none; the test finds it in
    // responses_after_deferral.
    args->deferral->on_complete = [&state, send] { state.responses_after_deferral.push_back(send()); };
  } else {
    outcome.response = send();
  }
  return outcome;
}

void ScriptedRuntime::web_resource_response_received(const std::wstring& uri,
                                                     std::vector<std::pair<std::wstring, std::wstring>> headers,
                                                     int status) {
  State& state = *state_;
  if (!state.may_fire("WebResourceResponseReceived")) return;
  // The test describes the response, so the request is a plain GET without headers of its own.
  auto* args = new ResponseReceivedArgs(state, new WebResourceRequest(state, uri, L"GET"),
                                        new ResponseView(state, status, std::move(headers)));
  state.webview->fire<ICoreWebView2WebResourceResponseReceivedEventHandler>(
      "WebResourceResponseReceived", [&](auto* handler) {
        handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2WebResourceResponseReceivedEventArgs>());
      });
}

std::vector<std::optional<Response>> ScriptedRuntime::responses_after_deferral() const {
  return state_->responses_after_deferral;
}

// Holds until it is replaced, on all objects and views alike. The name is the recorded one, such
// as "ICoreWebView2Controller.put_Bounds", and a result of 0 lets the method work again.
void ScriptedRuntime::fail_from_now(const std::string& method, long result) { state_->script.failures[method] = result; }

bool ScriptedRuntime::move_focus_requested(int reason) {
  State& state = *state_;
  if (!state.may_fire("MoveFocusRequested")) return false;
  auto* args = new MoveFocusArgs(state, reason);
  // Fired on the controller, which is also the sender; the controller and not the web view offers
  // this event.
  state.controller->fire<ICoreWebView2MoveFocusRequestedEventHandler>("MoveFocusRequested", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, state.controller->as<ICoreWebView2Controller>(),
                            args->as<ICoreWebView2MoveFocusRequestedEventArgs>());
  });
  return args->handled != FALSE;
}

AcceleratorKeyOutcome ScriptedRuntime::accelerator_key_pressed(int kind, unsigned virtual_key, int lparam) {
  State& state = *state_;
  if (!state.may_fire("AcceleratorKeyPressed")) return {};
  auto* args = new AcceleratorKeyArgs(state, kind, virtual_key, lparam);
  // The settings' AreBrowserAcceleratorKeysEnabled is each key's default (WebView2.idl).
  if (state.settings != nullptr) args->browser_key_enabled = static_cast<Settings*>(state.settings)->values[9];
  // Modifier keys are not part of the arguments, so a caller who wants them seen must hold them in
  // the thread's keyboard state during this call.
  state.controller->fire<ICoreWebView2AcceleratorKeyPressedEventHandler>("AcceleratorKeyPressed", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, state.controller->as<ICoreWebView2Controller>(),
                            args->as<ICoreWebView2AcceleratorKeyPressedEventArgs>());
  });
  // What the last handler left. With no handler the key is unhandled and the second value is the
  // view's setting.
  return {args->handled != FALSE, args->browser_key_enabled != FALSE};
}

ContextMenuOutcome ScriptedRuntime::context_menu_requested(MenuPlace place) {
  State& state = *state_;
  if (!state.may_fire("ContextMenuRequested")) return {};
  // With the default menus off, the runtime shows none and asks nobody.
  if (!setting(state, "ICoreWebView2Settings.put_AreDefaultContextMenusEnabled")) return {};
  // Built anew for each request, so what the program removed last time is back.
  auto* items = default_menu(state, place, setting(state, "ICoreWebView2Settings.put_AreDevToolsEnabled") != FALSE);
  // A misspelt word stands in a text field, so both places can be edited.
  const bool editable = place == MenuPlace::text_field || place == MenuPlace::misspelt_word;
  // A link has no kind of its own here: it is a page target that has a link address as well.
  const auto kind = place == MenuPlace::image           ? COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE
                    : place == MenuPlace::selected_text ? COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT
                                                        : COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  auto* target = new ContextMenuTarget(state, kind, editable, state.source,
                                       place == MenuPlace::link ? L"https://example.com/elsewhere" : L"");
  auto* args = new ContextMenuArgs(state, items, target);
  state.webview->fire<ICoreWebView2ContextMenuRequestedEventHandler>("ContextMenuRequested", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2ContextMenuRequestedEventArgs>());
  });
  // The menu appears unless the program took over or left no entry in it. With a deferral open
  // this is the state so far.
  ContextMenuOutcome outcome{.shown = args->handled == FALSE && !items->items.empty(),
                             .entries = {},
                             .deferred = args->deferred(),
                             .selected_command = args->selected};
  // Read after the handlers, so entries the program removed are missing and inserted ones are
  // there, in the menu's order.
  for (const ContextMenuItem* item : items->items) outcome.entries.push_back(narrow(item->item_name.c_str()));
  return outcome;
}

int ScriptedRuntime::frame_created(const std::wstring& name, int parent) {
  State& state = *state_;
  // 0 is no frame's number, so the test can tell that the frame was not made.
  if (!state.may_fire("FrameCreated")) return 0;
  // The position in the list plus one. Destroyed frames stay in the list, so a number is not used
  // again while this web view lasts.
  const int id = static_cast<int>(state.frames.size()) + 1;
  auto* frame = new Frame(state, name, id);
  state.frames.push_back(frame);
  auto* args = new FrameCreatedArgs(state, frame);
  // A frame directly in the page is announced by the web view, a nested one by the frame it is in,
  // which is a different event interface of the same name.
  if (parent == 0) {
    state.webview->fire<ICoreWebView2FrameCreatedEventHandler>("FrameCreated", [&](auto* handler) {
      handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2FrameCreatedEventArgs>());
    });
  } else if (parent <= static_cast<int>(state.frames.size())) {
    Fake* from = state.frames[static_cast<std::size_t>(parent - 1)];
    from->fire<ICoreWebView2FrameChildFrameCreatedEventHandler>("FrameCreated", [&](auto* handler) {
      handler->lpVtbl->Invoke(handler, from->as<ICoreWebView2Frame>(), args->as<ICoreWebView2FrameCreatedEventArgs>());
    });
  }
  return id;
}

namespace {
// The frame behind a number, or null for 0 and for numbers not given out, which makes the steps
// below do nothing. A destroyed frame is still found; the callers that care look at its mark.
Frame* frame_of(State& state, int id) {
  if (id < 1 || id > static_cast<int>(state.frames.size())) return nullptr;
  return static_cast<Frame*>(state.frames[static_cast<std::size_t>(id - 1)]);
}
}  // namespace

NavigationOutcome ScriptedRuntime::frame_navigation_starting(int id, const std::wstring& uri) {
  State& state = *state_;
  Frame* frame = frame_of(state, id);
  if (frame == nullptr || !state.may_fire("FrameNavigationStarting")) return {};
  // Takes a number from the page's own sequence.
  const std::uint64_t navigation = ++state.navigation_id;
  auto* args = new NavigationStartingArgs(state, uri, false, false, navigation, id);
  // The frame's handlers are asked first and the web view's after them, with the same arguments: a
  // cancel by either stops the navigation, and the second can see what the first decided.
  frame->fire<ICoreWebView2FrameNavigationStartingEventHandler>("NavigationStarting", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, frame->as<ICoreWebView2Frame>(), args->as<ICoreWebView2NavigationStartingEventArgs>());
  });
  state.webview->fire<ICoreWebView2NavigationStartingEventHandler>("FrameNavigationStarting", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2NavigationStartingEventArgs>());
  });
  // Becomes the frame's address when frame_content_loading plays the load.
  if (!args->cancel) frame->pending_source = uri;
  return {args->cancel != FALSE, navigation};
}

void ScriptedRuntime::frame_content_loading(int id) {
  State& state = *state_;
  Frame* frame = frame_of(state, id);
  if (frame == nullptr || !state.may_fire("FrameContentLoading")) return;
  // The frame's new address counts from here on. Unlike the page, a frame reports no event for the
  // change itself.
  if (!frame->pending_source.empty()) frame->source = std::exchange(frame->pending_source, L"");
  auto* args = new ContentLoadingArgs(state, false, state.navigation_id, id);
  frame->fire<ICoreWebView2FrameContentLoadingEventHandler>("ContentLoading", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, frame->as<ICoreWebView2Frame>(), args->as<ICoreWebView2ContentLoadingEventArgs>());
  });
}

void ScriptedRuntime::frame_navigation_completed(int id, bool success) {
  State& state = *state_;
  Frame* frame = frame_of(state, id);
  if (frame == nullptr || !state.may_fire("FrameNavigationCompleted")) return;
  auto* args = new NavigationCompletedArgs(state, success, 0, 200, state.navigation_id, id);
  // Again the frame's own handlers first and then the web view's.
  frame->fire<ICoreWebView2FrameNavigationCompletedEventHandler>("NavigationCompleted", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, frame->as<ICoreWebView2Frame>(),
                            args->as<ICoreWebView2NavigationCompletedEventArgs>());
  });
  state.webview->fire<ICoreWebView2NavigationCompletedEventHandler>("FrameNavigationCompleted", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, sender_of(state), args->as<ICoreWebView2NavigationCompletedEventArgs>());
  });
}

void ScriptedRuntime::frame_web_message(int id, const std::wstring& source, std::optional<std::wstring> text,
                                        const std::wstring& json) {
  State& state = *state_;
  Frame* frame = frame_of(state, id);
  // A frame that is gone cannot send; the message is dropped without a record.
  if (frame == nullptr || frame->destroyed || !state.may_fire("FrameWebMessageReceived")) return;
  auto* args = new WebMessageArgs(state, source, std::move(text), json, id);
  frame->fire<ICoreWebView2FrameWebMessageReceivedEventHandler>("WebMessageReceived", [&](auto* handler) {
    handler->lpVtbl->Invoke(handler, frame->as<ICoreWebView2Frame>(), args->as<ICoreWebView2WebMessageReceivedEventArgs>());
  });
}

void ScriptedRuntime::hold_web_message(std::optional<std::wstring> text, int frame,
                                       const std::wstring& json) {
  State& state = *state_;
  // The number 0 stands for the page, for which no frame is looked up; a number that belongs to no
  // frame is dropped in the next line.
  Frame* from = frame == 0 ? nullptr : frame_of(state, frame);
  if (frame != 0 && from == nullptr) return;
  // The address is written down now. If the document navigates before the message is delivered,
  // the program still gets the address of the one that posted it, as with a message already on its
  // way.
  state.held_messages.push_back(
      {frame, from != nullptr ? from->source : state.source, std::move(text), json});
}

int ScriptedRuntime::deliver_held_messages() {
  // Taken out first: a message that a handler causes to be held waits for the next delivery.
  auto held = std::exchange(state_->held_messages, {});
  for (auto& message : held) {
    if (message.frame == 0) {
      web_message(message.source, std::move(message.text), message.json);
    } else {
      frame_web_message(message.frame, message.source, std::move(message.text), message.json);
    }
  }
  // Counts the messages taken out, whether or not a frame destroyed meanwhile kept one from
  // arriving.
  return static_cast<int>(held.size());
}

void ScriptedRuntime::frame_destroyed(int id) {
  State& state = *state_;
  Frame* frame = frame_of(state, id);
  // The mark makes the event fire at most once for a frame, so this may be called for all frames
  // of a view without asking which are still there.
  if (frame == nullptr || frame->destroyed || !state.may_fire("FrameDestroyed")) return;
  frame->destroyed = true;  // true during the event already
  frame->fire<ICoreWebView2FrameDestroyedEventHandler>("Destroyed", [&](auto* handler) {
    // This event has no arguments, so the handler gets null for them.
    handler->lpVtbl->Invoke(handler, frame->as<ICoreWebView2Frame>(), nullptr);
  });
  // After the event, as the handlers were needed for it. The object itself stays for late calls.
  frame->release_handlers();
}

std::vector<Call> ScriptedRuntime::calls() const {
  // A copy made under the lock, so the test can go through it while the program's calls add more.
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::vector<std::string> ScriptedRuntime::texts_of(std::string_view method, std::optional<int> frame,
                                                   std::optional<int> view) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> texts;
  for (const Call& call : state_->calls) {
    // A missing frame or view means any; frame 0 selects what belongs to the page itself.
    if (call.method == method && (!frame || call.frame == *frame) && (!view || call.view == *view)) {
      texts.push_back(call.text);
    }
  }
  return texts;
}

int ScriptedRuntime::first_index(std::string_view method) const {
  std::lock_guard lock(state_->mutex);
  for (std::size_t i = 0; i < state_->calls.size(); ++i) {
    // An index into the list of calls. Comparing two of them tells which method was called first,
    // and -1 means not at all, which a comparison has to rule out.
    if (state_->calls[i].method == method) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> ScriptedRuntime::last_text(std::string_view method) const {
  // No lock here: texts_of takes the mutex itself, and taking it twice on one thread is not
  // allowed.
  auto texts = texts_of(method);
  if (texts.empty()) return std::nullopt;
  return texts.back();
}

Creation ScriptedRuntime::creation() const {
  std::lock_guard lock(state_->mutex);
  return state_->creation;
}

void ScriptedRuntime::address_view(int view) {
  // An unknown index is ignored and the view addressed before stays.
  if (view < 0 || view >= view_count()) return;
  state_->addressed = view;
  // Takes effect at once, so the next step finds this view's fields. ActiveView returns to the
  // same view after calls into other ones.
  activate(*state_, view);
}
int ScriptedRuntime::addressed_view() const { return state_->addressed; }
int ScriptedRuntime::view_count() const { return static_cast<int>(state_->views.size()); }

// This and the getters below that read a view's field answer for the addressed view, as it is the
// active one between calls.
std::wstring ScriptedRuntime::source() const { return state_->source; }
bool ScriptedRuntime::closed_with_parent_window() const { return state_->closed_with_parent; }

bool ScriptedRuntime::closed() const { return state_->closed; }
bool ScriptedRuntime::closed_with_browser_process() const { return state_->closed_with_browser; }
int ScriptedRuntime::profile_cleared_kinds() const { return state_->cleared_kinds; }
// An HWND without its type; the callers cast it back.
void* ScriptedRuntime::parent_window() const { return state_->parent; }

std::vector<std::string> ScriptedRuntime::unexpected_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->unexpected;
}

std::vector<std::string> ScriptedRuntime::thread_violations() const {
  std::lock_guard lock(state_->mutex);
  return state_->violations;
}

// What a test checks to be empty at the end. The kinds come in a fixed order, unexpected calls,
// wrong threads and the rest, so the list does not show which happened first.
std::vector<std::string> ScriptedRuntime::problems() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> all;
  for (const auto& call : state_->unexpected) all.push_back("unexpected call: " + call);
  for (const auto& violation : state_->violations) all.push_back("wrong thread: " + violation);
  all.insert(all.end(), state_->other_problems.begin(), state_->other_problems.end());
  return all;
}

std::vector<std::string> ScriptedRuntime::outside_references() const {
  std::vector<std::string> held;
  for (Fake* fake : state_->fakes) {
    // The runtime's own reference is taken off, so the rest is what the program holds. The second
    // frame with a count of 3 is listed as "ICoreWebView2Frame 2: 2".
    const long outside = fake->references.load() - 1;
    // An object released too often comes out below zero and is left out; release() has recorded it
    // as a problem.
    if (outside > 0) {
      std::string name = fake->name;
      if (fake->frame != 0) name += " " + std::to_string(fake->frame);
      held.push_back(name + ": " + std::to_string(outside));
    }
  }
  return held;
}

int ScriptedRuntime::handlers_held() const {
  const State& state = *state_;
  std::size_t held = state.environment_handler ? 1 : 0;
  for (std::size_t i = 0; i < state.views.size(); ++i) {
    // The active view's fields are in State and its slot is blank, so reading the slot would count
    // nothing for it.
    const View& view = static_cast<int>(i) == state.active ? state : state.views[i];
    held += view.pending_scripts.size() + (view.controller_handler ? 1 : 0);
  }
  // Adds the event handlers of the objects. After a close this should fall to what the
  // environments and other views still have registered.
  for (Fake* fake : state.fakes) held += fake->events.entries.size();
  return static_cast<int>(held);
}

void ScriptedRuntime::set_observer(std::function<void(std::string_view, const Call&)> observer) {
  // Under the same lock that note() copies it with, so a record made at this moment gets either
  // the old observer or the new one whole.
  std::lock_guard lock(state_->mutex);
  state_->observer = std::move(observer);
}

}  // namespace kelvo::scripted_webview2
