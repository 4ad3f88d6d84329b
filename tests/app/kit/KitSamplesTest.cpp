/*
 * Opens the kit's sample screens through the navigator's URL map and checks their timing and
 * content. The list sample starts refreshing as soon as it is shown, and a second later it fills
 * one 120-point picture row for each line of its text resource. Picture rows fetch an image and
 * fall back to a one-pixel-wide placeholder on reuse. The scroll sample ends a refresh between 0.9
 * and 1.1 seconds after it starts. The open helper runs the clock and the loop until background
 * reads finish, so each test starts on a settled screen.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/WImageViewCellItemSample.h"
#include "app/kit/WImageViewCellSample.h"
#include "app/kit/WListViewControllerSample.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WScrollViewControllerSample.h"
#include "demo/DemoPlatform.h"
#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Image.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

class KitSamplesTest : public lmtest::Fresh {
protected:
    template <class T>
    std::shared_ptr<T> open(const std::string& className)
    {
        WNavigator::navigator()->urlMap().add("lm://sample", className);
        auto screen = std::dynamic_pointer_cast<T>(URLAction::open("lm://sample"));
        // The push, and the list sliding down to show the refresh header.
        advance(0.4);
        // The resource is read off the main thread.
        holdClockUntil([] { return core::PendingWork::count() == 0; });
        loop().runUntilIdle();
        return screen;
    }
    // Counts the rows of the one-dimensional section, and treats a missing section as zero rows.
    static int rows(WListViewControllerSample& list)
    {
        auto section = list.oneDItems();
        return section ? int(section->items.size()) : 0;
    }
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(KitSamplesTest, TheListShowsOnePictureRowPerLineOfItsResourceASecondAfterOpening)
{
    struct Case {
        std::optional<std::string> resource; // nullopt: the app's own; "": none at all
        int rows;
    };
    // There are three resource cases: the app's own bundled file gives 6 rows, a two-line text
    // gives 2, and an empty bundle directory with no file written gives 0.
    const Case cases[] = {{std::nullopt, 6}, {std::string("http://a/1.png\nhttp://a/2.png\n"), 2}, {std::string(), 0}};
    for (const auto& c : cases) {
        if (c.resource) {
            // Each case gets its own bundle directory, named by its row count, so one case's file
            // cannot show up in the next.
            const auto root = home() / ("bundle" + std::to_string(c.rows));
            std::filesystem::create_directories(root);
            if (!c.resource->empty()) {
                ASSERT_TRUE(core::File::writeAtomically(root / "image_sample.txt", *c.resource));
            }
            core::Bundle::main().setResourcePath(root);
        }
        auto list = open<WListViewControllerSample>("WListViewControllerSample");
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->prlmWrapper());
        EXPECT_EQ(list->prlmWrapper()->state(), WPRLMWrapper::Refreshing) << "refreshing as soon as it is shown";
        EXPECT_EQ(rows(*list), 0) << "the rows come a second later";
        advance(1);
        EXPECT_EQ(list->prlmWrapper()->state(), WPRLMWrapper::Normal);
        EXPECT_EQ(rows(*list), c.rows);
        auto table = list->tableView();
        table->layoutIfNeeded();
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ(table->rectForRowAtIndexPath({0, row}).height(), 120) << row;
        // Popping back to the root clears the stack before the next case opens the sample again.
        WNavigator::navigator()->popToRootViewController();
    }
}

TEST_F(KitSamplesTest, PictureRowsFetchTheirPictureAndGoBackToThePlaceholderOnReuse)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    auto list = open<WListViewControllerSample>("WListViewControllerSample");
    ASSERT_TRUE(list);
    advance(1);
    ui.playFramesUntilIdle();
    auto cell = std::dynamic_pointer_cast<WImageViewCellSample>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto item = std::dynamic_pointer_cast<WImageViewCellItemSample>(cell->tableViewCellItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->cell(), cell);
    // The placeholder is 1 wide, so a width above 1 means the fetched picture has arrived.
    holdClockUntil([&] { return cell->picView()->image() && cell->picView()->image()->size().width > 1; });
    EXPECT_EQ(cell->picView()->frame(), cell->contentView()->bounds());
    EXPECT_TRUE(ui.writePNG(home() / "samples.png"));

    // Reuse must put the placeholder back, so that a recycled row never shows another row's
    // picture.
    cell->prepareForReuse();
    ASSERT_TRUE(cell->picView()->image());
    EXPECT_EQ(cell->picView()->image()->size().width, 1) << "the light-grey placeholder";
}

TEST_F(KitSamplesTest, TheScrollSampleHasMorePagesAndEndsARefreshASecondLater)
{
    auto screen = open<WScrollViewControllerSample>("WScrollViewControllerSample");
    ASSERT_TRUE(screen);
    EXPECT_EQ(lmtest::viewIn<ui::ScrollView>(screen->view())->contentSize().height, 700);
    auto wrapper = screen->prlmWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(wrapper->hasMore());

    wrapper->triggerRefresh();
    EXPECT_EQ(wrapper->state(), WPRLMWrapper::Refreshing);
    // The refresh ends about a second after the trigger: it is still refreshing at 0.9 s and back
    // to normal by 1.1 s.
    advance(0.9);
    EXPECT_EQ(wrapper->state(), WPRLMWrapper::Refreshing);
    advance(0.2);
    EXPECT_EQ(wrapper->state(), WPRLMWrapper::Normal);
}
