#pragma once

// A scripted WebView2 runtime for tests. It serves the loader's two entry points with objects built from the
// SDK header's own C vtables and checks what the program does with them: the thread each object was made
// on, the COM apartment of the environment's creator, reference counts, and every vtable slot the program
// calls that the runtime does not implement. Tests fire the runtime's events on the UI thread, in the
// runtime's order, and read back what the program asked for and decided.
//
// This header is plain C++ (no WebView2.h): interface pointers cross it as void*, enumerations as the SDK's
// numeric values (COREWEBVIEW2_PERMISSION_KIND, COREWEBVIEW2_PROCESS_FAILED_KIND, …).
//
// One runtime serves the entry points at a time: the one constructed last and not yet destroyed.
// It holds several web views at once, as the real one does for a program with several windows (see
// address_view).
//
// As the real one, it refuses ICoreWebView2.Navigate("") with E_INVALIDARG, and a web view's Source is
// about:blank until its first navigation commits.
//
// Typical use, on the thread that owns the window:
//
//   ScriptedRuntime runtime({});
//   auto engine = create_webview2_engine(scripted_loader(), window, config, setup, hooks);
//   runtime.complete_environment();
//   runtime.complete_controller();
//   runtime.navigation_starting(L"http://127.0.0.1:5173/");
//   runtime.content_loading();
//   runtime.navigation_completed();
//   runtime.web_message(L"http://127.0.0.1:5173/", L"{…}");
//   EXPECT_EQ(runtime.texts_of("ICoreWebView2.PostWebMessageAsString"), …);
//   engine.reset();
//   EXPECT_TRUE(runtime.outside_references().empty());
//   EXPECT_TRUE(runtime.problems().empty());

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::scripted_webview2 {

struct Script {
  // What GetAvailableCoreWebView2BrowserVersionString answers; none: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
  // At least the SDK's target version, as a machine that runs the program has.
  std::optional<std::wstring> browser_version = L"156.0.4314.35";
  // What a method answers instead of doing its work, keyed "Interface.Method" as the SDK header's slots are
  // (the interface that declares the method): "ICoreWebView2.Navigate", "ICoreWebView2Environment.
  // CreateCoreWebView2Controller", "ICoreWebView2Settings.put_IsScriptEnabled", … The entry point is
  // "CreateCoreWebView2EnvironmentWithOptions". A failed call is recorded all the same.
  std::map<std::string, long> failures;
  // The status the environment's and the controller's completion handlers are invoked with; a failing
  // status comes with no object, as the runtime does.
  long environment_status = 0;
  long controller_status = 0;
  // The next controller creation completes with this status instead, once; later ones as above.
  long controller_fails_once = 0;
  // The status ICoreWebView2Profile2.ClearBrowsingData's completion handler is invoked with.
  long clearing_status = 0;
  // The status ICoreWebView2.CallDevToolsProtocolMethod's completion handler is invoked with (with an
  // error object as its result when it fails).
  long devtools_status = 0;
  // A runtime older than every versioned interface: QueryInterface refuses ICoreWebView2_2 and later,
  // ICoreWebView2Settings2…, ICoreWebView2Controller2…, ICoreWebView2Frame2…, ICoreWebView2Profile2…,
  // ICoreWebView2Environment2… and the versioned event arguments. (A runtime that old would give no
  // profile and no frames at all: ICoreWebView2_13 and ICoreWebView2_4 go with it.)
  bool older_runtime = false;
};

// One thing the program did, in order: the slot ("ICoreWebView2.Navigate"), its main argument as text
// (UTF-8) and the frame it was made on (0: the top web view or an object that is no frame's).
//
// What `text` holds, by slot:
//   CreateCoreWebView2EnvironmentWithOptions          "" (see Creation for the arguments)
//   ICoreWebView2Settings*.put_X / Profile.put_X       the value: "0"/"1", a number, or the text
//   ICoreWebView2.AddScriptToExecuteOnDocumentCreated  the script
//   ICoreWebView2.Navigate / NavigateToString          the address / the document
//   *.PostWebMessageAsString / AsJson, *.ExecuteScript the text
//   ICoreWebView2.AddWebResourceRequestedFilter        "uri|context" (context: the enum's number)
//   ICoreWebView2_22.AddWebResourceRequestedFilterWithRequestSourceKinds  "uri|context|kinds"
//   ICoreWebView2.CallDevToolsProtocolMethod          "method|parameters"
//   ICoreWebView2Controller.put_Bounds                 "left,top,right,bottom"
//   ICoreWebView2Controller.put_IsVisible              "0"/"1"
//   ICoreWebView2Controller.MoveFocus                  the reason's number
//   ICoreWebView2Controller4.put_AllowExternalDrop     "0"/"1"
//   ICoreWebView2Environment.CreateWebResourceResponse "status reason"
//   add_X / remove_X                                   the event registration token
//   anything else                                      ""
struct Call {
  std::string method;
  std::string text;
  int frame = 0;
  int view = 0;  // the web view whose object took it (see address_view)
};

// What the program passed to CreateCoreWebView2EnvironmentWithOptions, the options read through the
// options interface.
struct Creation {
  bool called = false;
  long answer = 0;  // what the entry point returned
  std::wstring browser_folder;
  std::wstring user_data_folder;
  bool options_given = false;
  std::wstring additional_browser_arguments;
  std::wstring language;
  std::wstring target_compatible_browser_version;
};

// A response the program put on a web resource request.
struct Response {
  int status = 0;
  std::wstring reason;
  std::wstring headers;  // as given to CreateWebResourceResponse, "Name: value" lines
  std::string body;
};

struct NavigationOutcome {
  bool cancelled = false;
  std::uint64_t navigation_id = 0;
};

struct NewWindowOutcome {
  bool handled = false;
  bool new_window_set = false;  // a web view was put as the new window
  bool deferred = false;        // a deferral was taken and not completed before the handler returned
};

struct PermissionOutcome {
  int state = 0;  // COREWEBVIEW2_PERMISSION_STATE; DEFAULT (0) when the program set none
  bool handled = false;
  bool deferred = false;
};

struct DownloadOutcome {
  bool cancelled = false;
  bool handled = false;
  std::wstring result_file_path;
  bool deferred = false;
  bool operation_cancelled = false;  // Cancel on the download operation
};

struct WebResourceOutcome {
  std::optional<Response> response;  // none: the request goes on to the network
  bool deferred = false;             // then the response is read once the deferral completes
};

struct AcceleratorKeyOutcome {
  bool handled = false;
  bool browser_accelerator_key_enabled = true;  // as ICoreWebView2AcceleratorKeyPressedEventArgs2 left it
};

// What the user right-clicked: the runtime's default menu follows it.
enum class MenuPlace { page, selected_text, text_field, misspelt_word, link, image };

struct ContextMenuOutcome {
  bool shown = false;                // the runtime shows a menu: not handled, and entries left
  std::vector<std::string> entries;  // the names of what is left, in order ("separator" for each one)
  bool deferred = false;
  int selected_command = -1;
};

class ScriptedRuntime {
 public:
  explicit ScriptedRuntime(Script script = {});
  ~ScriptedRuntime();
  ScriptedRuntime(const ScriptedRuntime&) = delete;
  ScriptedRuntime& operator=(const ScriptedRuntime&) = delete;

  // What the runtime answers, which a test may change between its steps.
  Script& script();

  // The runtime the entry points serve now, if any.
  static ScriptedRuntime* current();

  // The two entry points, with the SDK's signatures, as untyped addresses (scripted_loader.hpp casts them).
  static void* create_environment_entry();
  static void* browser_version_entry();

  // --- Creation, in the runtime's order. Each step runs the handler the program gave, once; false when
  // there is none to run (the program never asked, or the step already ran).
  bool complete_environment();
  bool complete_controller();
  // Completes every AddScriptToExecuteOnDocumentCreated / ExecuteScript / ClearBrowsingData handler still
  // waiting (scripts get ids "script-1"…, executions the result "null"); answers how many ran.
  int complete_scripts();
  // Completes every CallDevToolsProtocolMethod handler still waiting, as the runtime does on its own once
  // the call has returned (a thread timer the UI thread's message loop runs); answers how many ran.
  int complete_devtools_calls();
  [[nodiscard]] bool environment_pending() const;
  [[nodiscard]] bool controller_pending() const;

  // --- Top document events (each a no-op once the controller is closed). The source becomes the address.
  NavigationOutcome navigation_starting(const std::wstring& uri, bool user_initiated = false, bool redirected = false);
  // The navigation under way reaches a new address: Source becomes it, SourceChanged fires. content_loading
  // does this first when it has not happened and the address changes (WebView2.idl: "SourceChanged runs
  // before ContentLoading for navigation to a new document"; a reload reports no change).
  void source_changed();
  void content_loading(bool error_page = false);
  void dom_content_loaded();
  // Of the last navigation, or of the earlier one `navigation_id` names (no order is promised between
  // navigations that overlap).
  void navigation_completed(bool success = true, int web_error_status = 0, int http_status = 200,
                            std::uint64_t navigation_id = 0);
  // All four above for one navigation; answers whether the program cancelled it (then nothing more fires).
  bool navigate(const std::wstring& uri);
  // A navigation through the runtime's history or a reload (kind: COREWEBVIEW2_NAVIGATION_KIND), as the user's
  // mouse buttons, swipe, keys and menu start one, or the page's history.back() and location.reload(): its
  // NavigationStarting says the kind (ICoreWebView2NavigationStartingEventArgs3). The four events, as navigate().
  bool navigate_in_history(const std::wstring& uri, int kind);
  // A navigation that gets no answer (web_error_status: COREWEBVIEW2_WEB_ERROR_STATUS, such as CANNOT_CONNECT):
  // the runtime's error page is loaded (ContentLoading with IsErrorPage), then NavigationCompleted fails
  // with HttpStatusCode 0, as WebView2.idl says of a navigation that failed before a response.
  bool navigate_unanswered(const std::wstring& uri, int web_error_status);
  // A navigation the server answers with `http_status`; IsSuccess is FALSE for an error status.
  bool navigate_answered(const std::wstring& uri, int http_status);
  // The document of the last NavigateToString loads: its navigation starts at a data URI, and its Source is
  // about:blank (WebView2.idl: "The origin of the new page is about:blank"); no HTTP status.
  void string_document_loads();
  // A message the top document posted: its address as the runtime reports it, and its text (none: a JSON
  // value that is no string, given as `json`).
  void web_message(const std::wstring& source, std::optional<std::wstring> text, const std::wstring& json = L"{}");
  // A message the top document (frame 0) or a frame's document posts now, with the address that document
  // has now, which the runtime delivers only at deliver_held_messages(): WebView2 promises no order between
  // messages and navigation events, so a document's last message may arrive after the next one replaced it.
  void hold_web_message(std::optional<std::wstring> text, int frame = 0, const std::wstring& json = L"{}");
  // Delivers every held message, in the order posted; answers how many.
  int deliver_held_messages();
  // kind: COREWEBVIEW2_PROCESS_FAILED_KIND; reason: COREWEBVIEW2_PROCESS_FAILED_REASON. The main frame's
  // render process takes every frame with it (FrameDestroyed first); the browser process is
  // browser_process_exited().
  void process_failed(int kind, int reason = 0, int exit_code = 0);
  // The browser process ends: frames are destroyed, the controller closes itself (its calls and those of its
  // web view fail from the ProcessFailed event on), ProcessFailed (BROWSER_PROCESS_EXITED) fires, then the
  // runtime lets go of every handler; the addressed web view first, then every other one live. A new environment and controller may be made after it; the tests drive
  // those from then on. Environments on one user data folder share the browser process while it runs: one
  // with other options is refused (HRESULT_FROM_WIN32(ERROR_INVALID_STATE)), at creation or, when the browser
  // process started after it was made, at its controller's. Every environment on the folder hears
  // BrowserProcessExited (FAILED) too, after ProcessFailed or, with environments_first, before it (no order is
  // promised). A browser process also ends, normally, when its last web view is closed.
  void browser_process_exited(int exit_code = 0, bool environments_first = false);
  NewWindowOutcome new_window_requested(const std::wstring& uri, bool user_initiated, const std::wstring& name = L"");
  // kind: COREWEBVIEW2_PERMISSION_KIND.
  PermissionOutcome permission_requested(const std::wstring& uri, int kind, bool user_initiated = true);
  DownloadOutcome download_starting(const std::wstring& uri, const std::wstring& mime_type = L"application/octet-stream",
                                    const std::wstring& suggested_path = L"C:\\Downloads\\file.bin");
  // context: COREWEBVIEW2_WEB_RESOURCE_CONTEXT; source_kind: COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS.
  // The response put is read once the handler has returned (or its deferral completed), as the runtime
  // reads it: what the program freed by then is not there.
  WebResourceOutcome web_resource_requested(const std::wstring& uri, const std::wstring& method = L"GET",
                                            int context = 3 /* DOCUMENT */, int source_kind = 1 /* DOCUMENT */,
                                            std::vector<std::pair<std::wstring, std::wstring>> headers = {});
  // The runtime saw a response (WebResourceResponseReceived): no order is promised between it and the
  // navigation's events or the document's messages, so a test gives it where it likes.
  void web_resource_response_received(const std::wstring& uri,
                                      std::vector<std::pair<std::wstring, std::wstring>> headers = {},
                                      int status = 200);
  // The responses of deferred requests, read as each deferral completed (none: it went to the network).
  [[nodiscard]] std::vector<std::optional<Response>> responses_after_deferral() const;
  // From now on `method` answers `result` instead of doing its work, as Script::failures.
  void fail_from_now(const std::string& method, long result);
  // reason: COREWEBVIEW2_MOVE_FOCUS_REASON; answers handled.
  bool move_focus_requested(int reason);
  // kind: COREWEBVIEW2_KEY_EVENT_KIND.
  AcceleratorKeyOutcome accelerator_key_pressed(int kind, unsigned virtual_key, int lparam = 0);
  // The user asks for the context menu (ICoreWebView2_11's ContextMenuRequested) with the runtime's default
  // entries for `place` by their names: "back", "forward", "reload", "saveAs", "print", "cut", "copy",
  // "paste", "pasteAndMatchStyle", "selectAll", "spellCheck", "openLinkInNewWindow", a "writingDirection"
  // submenu, …, and "inspectElement" while AreDevToolsEnabled. None is shown, and nobody asked, while
  // AreDefaultContextMenusEnabled is off.
  ContextMenuOutcome context_menu_requested(MenuPlace place);

  // --- Frames: ids 1, 2, … in creation order. A child frame is reported by its parent's FrameCreated
  // (ICoreWebView2Frame7), a top-level one by ICoreWebView2_4's.
  int frame_created(const std::wstring& name, int parent = 0);
  NavigationOutcome frame_navigation_starting(int frame, const std::wstring& uri);  // the frame's and ICoreWebView2's FrameNavigationStarting
  void frame_content_loading(int frame);
  void frame_navigation_completed(int frame, bool success = true);
  void frame_web_message(int frame, const std::wstring& source, std::optional<std::wstring> text,
                         const std::wstring& json = L"{}");
  // The frame goes: Destroyed fires, later posts to it are refused (and recorded with "refused: " before the text).
  void frame_destroyed(int frame);

  // --- Web views: 0, 1, … in creation order, each with its own objects, handlers, navigations and frames,
  // closing on its own. A controller asked for while the browser process runs makes the next one; the steps
  // above and the records below about "the" web view address the one made last, or the one address_view
  // chose since.
  void address_view(int view);
  [[nodiscard]] int addressed_view() const;
  [[nodiscard]] int view_count() const;

  // --- Records.
  [[nodiscard]] std::vector<Call> calls() const;
  // The texts of one slot's calls, in order, optionally on one frame or one web view only.
  [[nodiscard]] std::vector<std::string> texts_of(std::string_view method, std::optional<int> frame = std::nullopt,
                                                  std::optional<int> view = std::nullopt) const;
  // Index of the first call of `method` in calls(), or -1.
  [[nodiscard]] int first_index(std::string_view method) const;
  [[nodiscard]] Creation creation() const;
  // The last value put on a setting ("ICoreWebView2Settings.put_IsScriptEnabled" → "1"), if any.
  [[nodiscard]] std::optional<std::string> last_text(std::string_view method) const;
  // The top document's address as the runtime reports it: about:blank until the first navigation commits.
  [[nodiscard]] std::wstring source() const;
  [[nodiscard]] bool closed() const;          // the controller was closed
  // The runtime closed it itself, as its parent window went before the program closed it. (Once closed,
  // every call on the controller, the web view, its settings, profile and frames fails with
  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE) and is a problem; a creation under way when the parent window
  // goes completes with E_ABORT inside DestroyWindow.)
  [[nodiscard]] bool closed_with_parent_window() const;
  [[nodiscard]] bool closed_with_browser_process() const;  // the runtime closed it as its browser process ended
  // Every COREWEBVIEW2_BROWSING_DATA_KINDS asked of the profile the environments share, or-ed.
  [[nodiscard]] int profile_cleared_kinds() const;
  [[nodiscard]] void* parent_window() const;  // the HWND the controller was asked for in, or null

  // Slots the program called that the runtime does not implement ("ICoreWebView2_2.get_CookieManager").
  [[nodiscard]] std::vector<std::string> unexpected_calls() const;
  // Calls on another thread than the object's ("ICoreWebView2.Navigate on thread 12, made on 8").
  [[nodiscard]] std::vector<std::string> thread_violations() const;
  // Everything above plus released-too-often objects and tokens removed twice: empty when all is well.
  [[nodiscard]] std::vector<std::string> problems() const;
  // Objects of the runtime that somebody besides the runtime still holds ("ICoreWebView2Controller: 1").
  [[nodiscard]] std::vector<std::string> outside_references() const;
  // Handlers the runtime holds now (event handlers until Close / remove_X, completion handlers until run).
  [[nodiscard]] int handlers_held() const;

  // Called for every record as it is made, on the thread that made it: kind is "call", "unexpected" or
  // "violation". For runtimes driven from outside the process.
  void set_observer(std::function<void(std::string_view kind, const Call& call)> observer);

  // The runtime's objects; only its own entry points use this.
  struct State;
  State* state_for_entry_points();

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kelvo::scripted_webview2
