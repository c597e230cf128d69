// What a replaced document held: hidden from the next document at once, destroyed in slices, and never
// while a modal loop runs inside a handler that may still use it.
#include <gtest/gtest.h>

#include "fake_event_loop.hpp"
#include "shell/modal_scope.hpp"
#include "shell/page_resources.hpp"

namespace kelvo::shell {
namespace {

struct WatchedResource final : Resource {
  explicit WatchedResource(bool& gone) : gone_(gone) {}
  ~WatchedResource() override { gone_ = true; }
  bool& gone_;
};

void run_all(testing::FakeEventLoop& loop) {
  while (loop.run_posted()) {
  }
}

TEST(PageResources, AReplacedDocumentsObjectsOutliveTheModalLoopTheyWentIn) {
  const WebviewRef caller{.window_label = "main", .webview_label = "main", .document = "first"};
  // Released inside the modal loop, or released before it with the slice still queued when it began.
  for (const bool released_inside : {true, false}) {
    testing::FakeEventLoop loop;
    PageResources pages(loop);
    bool gone = false;
    const std::uint32_t rid = pages.of(caller).add(std::make_shared<WatchedResource>(gone));
    if (!released_inside) pages.release("main");
    {
      const ModalScope modal(loop);
      if (released_inside) pages.release("main");
      EXPECT_FALSE(pages.of(caller).get<Resource>(rid)) << "the next document sees nothing of it";
      run_all(loop);  // the loop's events, which the modal loop runs
      EXPECT_FALSE(gone) << released_inside;
    }
    run_all(loop);
    EXPECT_TRUE(gone) << released_inside;
  }
}

}  // namespace
}  // namespace kelvo::shell
