#include <algorithm>

#include "app/commerce/LMAddressCell.h"
#include "app/commerce/LMAddressEditViewController.h"
#include "app/commerce/LMAddressViewController.h"
#include "platform/ui/TableView.h"
#include "testing/LeaveScreen.h"
#include "testing/OrderScreenTestSupport.h"

namespace {

using ordertest::Reply;

core::Json record(const std::string& id, bool isDefault)
{
    return {{"id", id},          {"name", "收件人" + id}, {"mobile", "1391234567" + id}, {"province", "浙江省"},
            {"area", "杭州市"}, {"city", "西湖区"},      {"address", "文三路" + id + "号"}, {"default", isDefault}};
}

class LMAddressViewControllerTest : public ordertest::OrderScreenTest {
protected:
    static std::vector<std::string> fieldTexts(ui::ViewController& form)
    {
        std::vector<std::string> out;
        for (const auto& field : lmtest::viewsIn<ui::TextField>(form.view()))
            out.push_back(field->text());
        return out;
    }
    std::shared_ptr<LMAddressViewController> openList(const core::Json& list)
    {
        server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", list}}));
        // The store's own first load goes before the screen's.
        LMAddressManager::sharedInstance();
        settle();
        auto screen = open<LMAddressViewController>("lm://address");
        loads = requestCount(commercetest::kAddressList);
        return screen;
    }
    // The address rows on screen, top to bottom.
    std::vector<std::shared_ptr<LMAddressCell>> rows() const
    {
        auto all = ui.findAll<LMAddressCell>();
        std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a->convertPoint({0, 0}, nullptr).y < b->convertPoint({0, 0}, nullptr).y; });
        return all;
    }
    // Each shown row as its check box and label: "x 默认地址" or "- 设为默认地址".
    std::vector<std::string> checks() const
    {
        std::vector<std::string> out;
        for (const auto& row : rows())
            out.push_back(std::string(row->checkBtn()->isSelected() ? "x " : "- ") + row->defaultLabel()->text());
        return out;
    }

    size_t loads = 0;
};

} // namespace

TEST_F(LMAddressViewControllerTest, WithoutAddressesOnlyTheAddRowShows)
{
    auto screen = openList(core::Json::array());
    ASSERT_EQ(screen->items().size(), 1u);
    ASSERT_EQ(screen->items()[0]->items.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMAddressButtonCellItem>(screen->items()[0]->items[0]));
    EXPECT_TRUE(ui.findText("新增地址"));
    EXPECT_FALSE(ui.findText("暂无数据"));

    // A failed load shows the same, with no message.
    server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 0}}));
    auto again = open<LMAddressViewController>("lm://address");
    settle();
    ASSERT_TRUE(again);
    EXPECT_EQ(requestCount(commercetest::kAddressList), loads + 1);
    EXPECT_EQ(again->items().size(), 1u);
    EXPECT_TRUE(ui.findText("新增地址"));
    EXPECT_EQ(hint(*again), "");
}

TEST_F(LMAddressViewControllerTest, RowsShowTheAddressAndATapAnywhereMakesItTheDefault)
{
    auto screen = openList({record("1", true), record("2", false), record("3", false)});
    ASSERT_EQ(screen->items().size(), 2u);
    ASSERT_EQ(rows().size(), 3u);
    auto first = rows()[0];
    EXPECT_EQ(first->nameLabel()->text(), "收件人1");
    EXPECT_EQ(first->telLabel()->text(), "13912345671");
    EXPECT_EQ(first->addressLabel()->text(), "浙江省 杭州市 西湖区 文三路1号") << "province, then the form's area and city";
    EXPECT_EQ(checks(), (std::vector<std::string>{"x 默认地址", "- 设为默认地址", "- 设为默认地址"}));
    screenshot("address_list");

    server.reply("GET", "course", commercetest::kAddressUpdate, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tapRow(0, 1));
    settle();
    EXPECT_EQ(hint(*screen), "修改成功");
    EXPECT_EQ(checks(), (std::vector<std::string>{"- 设为默认地址", "x 默认地址", "- 设为默认地址"}));
    EXPECT_EQ(core::parseJson(lastRequest(commercetest::kAddressUpdate).param("addressInfo")).value()["id"], "2");

    screen->hideLoading(false);
    ASSERT_EQ(rows().size(), 3u);
    ASSERT_TRUE(ui.tap(rows()[2]->checkBtn()));
    settle();
    EXPECT_EQ(checks(), (std::vector<std::string>{"- 设为默认地址", "- 设为默认地址", "x 默认地址"}));
    EXPECT_EQ(requestCount(commercetest::kAddressList), loads) << "set-default needs no reload";

    server.reply("GET", "course", commercetest::kAddressUpdate, Reply::json({{"success", 0}}));
    screen->hideLoading(false);
    ASSERT_TRUE(ui.tapRow(0, 0));
    settle();
    EXPECT_EQ(hint(*screen), "修改失败");
    EXPECT_EQ(checks(), (std::vector<std::string>{"- 设为默认地址", "- 设为默认地址", "x 默认地址"}));
}

// The row keeps its fixed height: a long detail is cut with "…" inside it, never drawn over
// the next row or the add button.
TEST_F(LMAddressViewControllerTest, ALongAddressStaysInsideItsRow)
{
    core::Json first = record("1", true), second = record("2", false);
    std::string detail; // 300 characters
    for (int i = 0; i < 30; ++i)
        detail += "文三路九十九号大厦" + std::to_string(i % 10);
    first["address"] = detail;
    openList({first, second});
    ASSERT_EQ(rows().size(), 2u);
    screenshot("address_list_long");

    auto add = ui.findText("新增地址");
    ASSERT_TRUE(add);
    const ui::Rect addFrame = add->convertRect(add->bounds(), nullptr);
    for (const auto& row : rows()) {
        const ui::Rect rowFrame = row->convertRect(row->bounds(), nullptr);
        EXPECT_EQ(rowFrame.height(), 134);
        auto label = row->addressLabel();
        const ui::Rect frame = label->convertRect(label->bounds(), nullptr);
        SCOPED_TRACE(label->text());
        EXPECT_GE(frame.minY(), rowFrame.minY());
        EXPECT_LE(frame.maxY(), rowFrame.maxY()) << "drawn past its row";
        EXPECT_LE(frame.maxY(), addFrame.minY()) << "drawn under the add button";
        EXPECT_LE(frame.maxX(), rowFrame.maxX());
        EXPECT_GE(label->layout()->lines().size(), 1u);
        EXPECT_LE(label->layout()->size().height, frame.height() + 0.5) << "every drawn line inside the label";
    }
    // What the whole text would take at the label's width, against what the label holds.
    auto wholeHeight = [](WLabel& label) { return label.sizeThatFits({label.bounds().width(), ui::kUnlimited}).height; };
    auto cut = rows()[0]->addressLabel();
    EXPECT_GT(wholeHeight(*cut), cut->bounds().height() * 3) << "the long address is cut";
    auto whole = rows()[1]->addressLabel();
    EXPECT_EQ(wholeHeight(*whole), whole->bounds().height()) << "a short one is whole";
}

TEST_F(LMAddressViewControllerTest, DeleteGoesAtOnceThenReloads)
{
    auto screen = openList({record("1", true), record("2", false)});
    server.reply("GET", "course", commercetest::kAddressDelete, Reply::json({{"success", 0}}));
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_TRUE(ui.tap(rows()[1]->deleteButton()));
    settle();
    EXPECT_EQ(hint(*screen), "删除失败,请稍后再试");
    EXPECT_EQ(requestCount(commercetest::kAddressList), loads);

    server.reply("GET", "course", commercetest::kAddressDelete, Reply::json({{"success", 1}}));
    server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", core::Json::array({record("1", true)})}}));
    screen->hideLoading(false);
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_TRUE(ui.tap(rows()[1]->deleteButton()));
    settle();
    EXPECT_EQ(lastRequest(commercetest::kAddressDelete).param("addressId"), "2");
    EXPECT_EQ(hint(*screen), "删除成功") << "seen before the reload";
    screenshot("address_deleted");
    advance(0.8);
    settle();
    EXPECT_EQ(requestCount(commercetest::kAddressList), loads + 1);
    ui.playFramesUntilIdle();
    EXPECT_EQ(rows().size(), 1u);
}

// The list reloads into rows it already drew: the first frame drawn after the reload's reply
// shows each row's own record, laid out at its own size, as the settled screen does; never the
// record the row held before nor its words squeezed into the new box.
TEST_F(LMAddressViewControllerTest, TheFirstFrameAfterADeletesReloadShowsEachRowsOwnRecord)
{
    core::Json longer = record("3", false);
    longer["address"] = "文三路3号 华星时代广场 A 座 12 层 1203 室 前台代收";
    auto screen = openList({record("1", false), record("2", true), longer});
    ASSERT_EQ(rows().size(), 3u);
    ui.window()->snapshot(2); // the rows as a person has seen them
    ui.playFramesUntilIdle();

    server.reply("GET", "course", commercetest::kAddressDelete, Reply::json({{"success", 1}}));
    server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", {record("2", true), longer}}}));
    ASSERT_TRUE(ui.tap(rows()[0]->deleteButton()));
    settle();
    // "删除成功" out of the way: only the rows may differ between the frames.
    ui::ProgressHUD::hideAllHUDsForView(screen->view(), false);
    advance(0.8);
    settle();
    ASSERT_EQ(requestCount(commercetest::kAddressList), loads + 1);
    // Nothing has drawn the window since the reply: this is the next frame.
    const auto first = ui.window()->snapshot(2);
    ui.playFramesUntilIdle();
    const auto settled = ui.window()->snapshot(2);

    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->nameLabel()->text(), "收件人2");
    EXPECT_EQ(shown[1]->nameLabel()->text(), "收件人3");
    for (const auto& row : shown)
        for (const auto& label : {row->defaultLabel(), row->nameLabel(), row->telLabel(), row->addressLabel()}) {
            const ui::Rect r = label->convertRect(label->bounds(), nullptr);
            int differing = 0;
            for (int y = int(r.y() * 2); y < int(r.maxY() * 2); ++y)
                for (int x = int(r.x() * 2); x < int(r.maxX() * 2); ++x)
                    differing += !(first->pixel(x, y) == settled->pixel(x, y));
            EXPECT_EQ(differing, 0) << "\"" << label->text() << "\" in its first frame";
        }
}

// A person's double click on "删除": the second click lands where the first left things. It
// deletes nothing more, neither the same row again nor the row that moves up under the pointer
// (here the default), and "删除成功" stays in sight until the list reloads.
TEST_F(LMAddressViewControllerTest, ADoubleTapOnDeleteDeletesOneAddress)
{
    struct Case {
        const char* name;
        core::Seconds gap;
        bool answerFirst; // the delete's answer is in before the second tap; else it is held
    };
    const Case cases[] = {{"within 50 ms, answer on its way", 0.05, false}, {"300 ms later, answer in", 0.3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto screen = openList({record("1", false), record("2", true), record("3", false)});
        ASSERT_EQ(rows().size(), 3u);
        Reply deleted = Reply::json({{"success", 1}});
        if (!c.answerFirst)
            deleted.holdAfter = 0;
        server.reply("GET", "course", commercetest::kAddressDelete, deleted);
        server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", {record("2", true), record("3", false)}}}));
        auto queue = LMHTTPManager::baseManager()->client()->operationQueue();
        const auto between = [&] { return requestCount(commercetest::kAddressDelete) == 1 && (!c.answerFirst || queue->operationCount() == 0); };
        ASSERT_TRUE(ui.doubleTap(rows()[0]->deleteButton(), c.gap, between));
        server.release();
        settle();
        ASSERT_EQ(requestCount(commercetest::kAddressDelete), 1u);
        EXPECT_EQ(lastRequest(commercetest::kAddressDelete).param("addressId"), "1");
        EXPECT_EQ(hint(*screen), "删除成功");
        advance(0.8);
        settle();
        ui.playFramesUntilIdle();
        EXPECT_EQ(requestCount(commercetest::kAddressList), loads + 1);
        EXPECT_EQ(checks(), (std::vector<std::string>{"x 默认地址", "- 设为默认地址"}));

        // The reloaded list takes the next tap: a new delete.
        server.reply("GET", "course", commercetest::kAddressDelete, Reply::json({{"success", 1}}));
        ASSERT_EQ(rows().size(), 2u);
        ASSERT_TRUE(ui.tap(rows()[1]->deleteButton()));
        settle();
        EXPECT_EQ(requestCount(commercetest::kAddressDelete), 2u);
        EXPECT_EQ(lastRequest(commercetest::kAddressDelete).param("addressId"), "3");
        advance(0.8);
        settle();
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMAddressViewControllerTest, EditAndAddOpenTheFormWhoseSaveReloadsTheList)
{
    auto screen = openList(core::Json::array({record("1", true)}));
    ASSERT_EQ(rows().size(), 1u);
    ASSERT_TRUE(ui.tap(rows()[0]->editButton()));
    ui.playFramesUntilIdle();
    auto form = std::dynamic_pointer_cast<LMAddressEditViewController>(top());
    ASSERT_TRUE(form);
    EXPECT_EQ(fieldTexts(*form), (std::vector<std::string>{"收件人1", "13912345671"})) << "the listed record itself";

    server.reply("GET", "course", commercetest::kAddressUpdate, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tapText("保存"));
    settle();
    EXPECT_NE(lastRequest(commercetest::kAddressUpdate).param("addressInfo").find(R"("id" : "1")"), std::string::npos);
    EXPECT_EQ(requestCount(commercetest::kAddressList), loads + 1) << "the form's complete reloads the list";
    advance(1.1);
    ui.playFramesUntilIdle();
    EXPECT_EQ(top(), screen);

    ASSERT_TRUE(ui.tapText("新增地址"));
    ui.playFramesUntilIdle();
    form = std::dynamic_pointer_cast<LMAddressEditViewController>(top());
    ASSERT_TRUE(form);
    EXPECT_EQ(fieldTexts(*form), (std::vector<std::string>{"", ""})) << "a blank form";
}

// The form closes itself a second after "保存成功". A learner who leaves it first takes one
// screen away, not the list as well; the list reloads once either way.
TEST_F(LMAddressViewControllerTest, LeavingTheFormAfterItsSaveClosesOnlyTheForm)
{
    using lmtest::Leave;
    struct Case {
        core::Seconds at; // after "保存成功" shows
        Leave how;
    };
    const Case cases[] = {{0.25, Leave::Back}, {0.5, Leave::Escape}, {0.8, Leave::Back},
                          {0.8, Leave::EdgeDrag}, {0.8, Leave::Escape}, {1.5, Leave::Stay}};
    // A screen under the list, as the Me tab is.
    URLAction::open("lm://recharge");
    auto list = openList(core::Json::array({record("1", true)}));
    auto nav = list->navigationController();
    const size_t depth = nav->viewControllers().size();
    ASSERT_GE(depth, 2u);
    server.reply("GET", "course", commercetest::kAddressUpdate, Reply::json({{"success", 1}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " s, " << lmtest::leaveName(c.how));
        ASSERT_EQ(rows().size(), 1u);
        ASSERT_TRUE(ui.tap(rows()[0]->editButton()));
        ui.playFramesUntilIdle();
        auto form = std::dynamic_pointer_cast<LMAddressEditViewController>(top());
        ASSERT_TRUE(form);
        const size_t before = requestCount(commercetest::kAddressList);
        ASSERT_TRUE(ui.tapText("保存"));
        settle();
        ASSERT_EQ(hint(*form), "保存成功");
        advance(c.at);
        ASSERT_TRUE(lmtest::leaveScreen(ui, c.how));
        ui.playFramesUntilIdle();
        advance(1.5);
        settle();
        ui.playFramesUntilIdle();
        EXPECT_EQ(nav->viewControllers().size(), depth);
        EXPECT_TRUE(top() == list) << "the list is shown";
        EXPECT_EQ(requestCount(commercetest::kAddressList), before + 1) << "one reload";
    }
}
