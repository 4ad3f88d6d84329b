/*
 * Tests the address form in add and edit modes through the UI driver and the order screen fixture.
 * openForm passes a completion callback, counted in completed, and for editing also an address
 * record. Helpers find the name and phone fields, the detail text view, the region label and the
 * default tick box by their order or by nearby text in the view tree, and read the region picker's
 * wheels by which label row crosses its middle. Tests fill the form, tap save, and check the hint,
 * the request count and the addressInfo JSON sent to the add or update endpoint, plus how the
 * picker behaves under taps and mouse clicks.
 */
#include "app/commerce/LMAddressEditViewController.h"
#include "app/commerce/LMAddressViewController.h"
#include "app/kit/WLabel.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/Keyboard.h"
#include "testing/OrderScreenTestSupport.h"

namespace {

using ordertest::Reply;

class LMAddressEditViewControllerTest : public ordertest::OrderScreenTest {
protected:
    std::shared_ptr<LMAddressEditViewController> openForm(std::shared_ptr<LMAddressCellItem> item = nullptr)
    {
        // The callback counts completions, so tests can check it fires only when a save succeeds.
        core::ValueMap query{{"complete", std::function<void()>([this] { ++completed; })}};
        if (item)
            query.emplace("addressItem", item);
        return open<LMAddressEditViewController>("lm://address_edit", query);
    }
    // The form's fields and buttons, found in its view tree.
    static std::shared_ptr<ui::TextField> nameField(LMAddressEditViewController& form) { return lmtest::viewsIn<ui::TextField>(form.view()).at(0); }
    static std::shared_ptr<ui::TextField> telField(LMAddressEditViewController& form) { return lmtest::viewsIn<ui::TextField>(form.view()).at(1); }
    static std::shared_ptr<ui::TextView> detailView(LMAddressEditViewController& form) { return lmtest::viewIn<ui::TextView>(form.view()); }
    // The region shown in the "所在地区" row, beside its title.
    static std::shared_ptr<WLabel> regionLabel(LMAddressEditViewController& form)
    {
        // Finds the label titled "所在地区", then returns the other label under the same parent; null
        // if either is absent.
        for (const auto& title : lmtest::viewsIn<WLabel>(form.view()))
            if (title->text() == "所在地区")
                for (const auto& label : lmtest::viewsIn<WLabel>(title->superview()))
                    if (label != title)
                        return label;
        return nullptr;
    }
    // The tick box before "设为默认地址".
    static std::shared_ptr<ui::Button> defaultBox(LMAddressEditViewController& form)
    {
        // The tick box is a direct child of the form's root view with an image and no title.
        for (const auto& b : lmtest::viewsIn<ui::Button>(form.view()))
            if (b->superview() == form.view() && b->currentTitle().empty() && b->currentImage())
                return b;
        return nullptr;
    }
    std::shared_ptr<ui::Button> saveButton() { return std::dynamic_pointer_cast<ui::Button>(ui.findText("保存")); }
    // The region wheels while their panel is on screen, else null.
    std::shared_ptr<LMAreaPickerView> shownPicker() { return ui.find<LMAreaPickerView>(); }

    static void fill(LMAddressEditViewController& form, const std::string& name, const std::string& tel, const std::string& region,
                     const std::string& detail)
    {
        nameField(form)->setText(name);
        telField(form)->setText(tel);
        regionLabel(form)->setText(region);
        detailView(form)->setText(detail);
    }
    static std::shared_ptr<LMAddressCellItem> record()
    {
        // The fields province "上海", area "上海市" and city "浦东新区" show in the region label in that
        // order, and are sent back under the same keys.
        return WObject::create<LMAddressCellItem>({{"id", "302"}, {"name", "林小墨"}, {"mobile", "13912345678"}, {"province", "上海"},
                                                  {"area", "上海市"}, {"city", "浦东新区"}, {"address", "世纪大道100号"}, {"default", true}});
    }

    // The name each wheel shows in the picker's band (its middle row), as drawn.
    static std::vector<std::string> namesInBand(const LMAreaPickerView& picker)
    {
        std::vector<std::string> names;
        // The band is the picker's vertical middle; a row counts when its rect, in picker
        // coordinates, covers that middle, with the top included and the bottom excluded.
        const double middle = picker.bounds().height() / 2;
        for (int i = 0; i < LMAreaPickerView::kWheels; ++i) {
            std::string shown;
            for (const auto& row : picker.wheel(i)->subviews()) {
                const ui::Rect r = row->convertRect(row->bounds(), &picker);
                if (std::dynamic_pointer_cast<ui::Label>(row) && r.y() <= middle && middle < r.maxY())
                    shown = lmtest::UIDriver::textOf(*row);
            }
            // A wheel with no label in the band contributes an empty name.
            names.push_back(shown);
        }
        return names;
    }

    int completed = 0;
};

} // namespace

TEST_F(LMAddressEditViewControllerTest, ChecksRunInOrderAndTheFirstFailureIsTheOnlyHint)
{
    auto form = openForm();
    struct Case {
        const char *name, *tel, *region, *detail, *hint;
    };
    // Each case fixes the previous failure and fails the next check: name, then phone (10 digits
    // refused, 11 accepted), then region, then detail. Single spaces pass every check, so the last
    // form is sent with no hint.
    for (const auto& c : {Case{"", "123", "", "", "请输入正确的名字"}, Case{"张三", "1380013800", "", "", "请输入正确的手机号码"},
                          Case{"张三", "13800138000", "", "", "请输入正确的所在地区"},
                          Case{"张三", "13800138000", "北京 北京市 海淀区", "", "请输入正确详细地址"},
                          Case{" ", "13800138000", " ", " ", ""}}) {
        SCOPED_TRACE(c.hint);
        fill(*form, c.name, c.tel, c.region, c.detail);
        form->hideLoading(false);
        const size_t sent = requestCount(commercetest::kAddressAdd);
        ASSERT_TRUE(ui.tap(saveButton()));
        EXPECT_EQ(hint(*form), c.hint);
        settle();
        // The add request count rises by one only for the case with no hint.
        EXPECT_EQ(requestCount(commercetest::kAddressAdd), sent + (std::string(c.hint).empty() ? 1 : 0)) << "only a form that passes is sent";
    }
}

TEST_F(LMAddressEditViewControllerTest, ANewAddressTakesThePickedRegionAndSavesOnceThenCloses)
{
    auto form = openForm();
    EXPECT_EQ(top(), form);
    ASSERT_TRUE(ui.tapText("所在地区"));
    ui.playFramesUntilIdle();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(regionLabel(*form)->text(), "") << "the picker reports only when a wheel settles";
    const auto provinces = picker->titles(0);
    // The index of "浙江省" among the province titles; the ASSERT catches the name being absent,
    // where the index equals the size.
    const size_t zhejiang = std::find(provinces.begin(), provinces.end(), "浙江省") - provinces.begin();
    ASSERT_LT(zhejiang, provinces.size());
    // Only the province and the third district row are chosen; the label reads "杭州市" for the
    // middle wheel, which was never set here.
    picker->selectRow(0, int(zhejiang));
    picker->selectRow(2, 2);
    EXPECT_EQ(regionLabel(*form)->text(), "浙江省 杭州市 西湖区");
    screenshot("address_picker");
    ASSERT_TRUE(ui.tapText("完成"));
    EXPECT_FALSE(shownPicker());
    // After "完成" the picker is also removed from the window, not just hidden.
    EXPECT_FALSE(picker->window());

    ASSERT_TRUE(ui.tap(nameField(*form)));
    // The double quote in the name must come out escaped in the JSON sent below.
    ui.typeText("王\"小明");
    // The number on the drawn pad, as with a mouse alone; the keyboard stays up from the name.
    ASSERT_TRUE(ui.tap(telField(*form)));
    for (const char key : std::string("13800138000"))
        ASSERT_TRUE(ui.tapText(std::string(1, key))) << key;
    screenshot("address_number_pad");
    detailView(*form)->setText("文三路90号");
    ASSERT_TRUE(ui.tap(defaultBox(*form)));
    EXPECT_TRUE(defaultBox(*form)->isSelected());

    // Refused: the form stays and can be sent again.
    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 0}}));
    ASSERT_TRUE(ui.tap(saveButton()));
    settle();
    EXPECT_EQ(hint(*form), "添加失败");
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_EQ(completed, 0);
    advance(1.1);
    ui.playFramesUntilIdle();
    EXPECT_EQ(top(), form);
    // Clearing the requests makes the count below see only the next save.
    server.clearRequests();
    form->hideLoading(false);

    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tap(saveButton()));
    // Save is disabled while the first save runs, so a second tap either fails or sends nothing
    // more.
    EXPECT_FALSE(saveButton()->isEnabled()) << "no second save while one runs";
    EXPECT_FALSE(ui.tap(saveButton()) && requestCount(commercetest::kAddressAdd) > 1);
    settle();
    ASSERT_EQ(requestCount(commercetest::kAddressAdd), 1u);
    // The keys come out sorted, default is the string "true", and the quote is escaped; area holds
    // the city wheel's name and city holds the district.
    EXPECT_EQ(lastRequest(commercetest::kAddressAdd).param("addressInfo"),
              R"({"address" : "文三路90号", "area" : "杭州市", "city" : "西湖区", "default" : "true", "mobile" : "13800138000", )"
              R"("name" : "王\"小明", "province" : "浙江省"})");
    EXPECT_EQ(hint(*form), "添加成功");
    EXPECT_EQ(completed, 1);
    advance(0.9);
    loop().runUntilIdle();
    // The form is still on top 0.9 seconds after the success, and gone after 1.1.
    EXPECT_EQ(top(), form);
    advance(0.2);
    ui.playFramesUntilIdle();
    EXPECT_NE(top(), form) << "closed a second after the save";
}

TEST_F(LMAddressEditViewControllerTest, DoneKeepsTheRegionTheWheelsShowEvenUnturned)
{
    struct Case {
        const char* name;
        std::shared_ptr<LMAddressCellItem> item;
        std::vector<std::string> wheels; // shown when the picker opens
        const char* region;              // the label after "完成"
    };
    // A province that the picker's list does not contain.
    auto unknown = record();
    unknown->province = "火星";
    const Case cases[] = {
        {"new address", nullptr, {"北京", "北京市", "东城区"}, "北京 北京市 东城区"},
        {"the record's region", record(), {"上海", "上海市", "浦东新区"}, "上海 上海市 浦东新区"},
        {"a region the list lacks stays", unknown, {"北京", "北京市", "东城区"}, "火星 上海市 浦东新区"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = openForm(c.item);
        ASSERT_TRUE(ui.tapText("所在地区"));
        ui.playFramesUntilIdle();
        ASSERT_TRUE(shownPicker());
        EXPECT_EQ(namesInBand(*shownPicker()), c.wheels);
        if (!c.item)
            screenshot("address_picker_unturned");
        ASSERT_TRUE(ui.tapText("完成"));
        EXPECT_FALSE(shownPicker());
        EXPECT_EQ(regionLabel(*form)->text(), c.region);
        if (!c.item)
            screenshot("address_after_done");
        // Going back closes the form before the next case opens a new one.
        ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }

    // Saved as chosen: no "请输入正确的所在地区".
    auto form = openForm();
    ASSERT_TRUE(ui.tapText("所在地区"));
    ASSERT_TRUE(ui.tapText("完成"));
    ASSERT_TRUE(ui.typeText(nameField(*form), "王小明"));
    ASSERT_TRUE(ui.typeText(telField(*form), "13800138000"));
    ASSERT_TRUE(ui.typeText(detailView(*form), "东直门1号"));
    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tap(saveButton()));
    settle();
    EXPECT_EQ(hint(*form), "添加成功");
    ASSERT_EQ(requestCount(commercetest::kAddressAdd), 1u);
    // The wheels' first rows are saved as shown even though nobody turned them: area "北京市" and
    // city "东城区".
    EXPECT_NE(lastRequest(commercetest::kAddressAdd).param("addressInfo").find(R"("area" : "北京市", "city" : "东城区")"), std::string::npos);
}

TEST_F(LMAddressEditViewControllerTest, EditingSendsTheRecordsRegionBackAndReportsEachOutcome)
{
    auto form = openForm(record());
    EXPECT_EQ(nameField(*form)->text(), "林小墨");
    EXPECT_EQ(telField(*form)->text(), "13912345678");
    EXPECT_EQ(regionLabel(*form)->text(), "上海 上海市 浦东新区");
    EXPECT_EQ(detailView(*form)->text(), "世纪大道100号");
    EXPECT_TRUE(defaultBox(*form)->isSelected());
    screenshot("address_edit");

    // Unticks default before saving, so the update below carries no setDefault.
    ASSERT_TRUE(ui.tap(defaultBox(*form)));
    struct Case {
        Reply reply;
        const char* hint;
    };
    Reply dropped = Reply::json({{"success", 1}});
    // The connection is dropped instead of answered, which the form reports as "网络不给力".
    dropped.dropAfter = 0;
    // Replies in turn: refused with 0, dropped, and accepted with the string "1".
    for (const auto& c : {Case{Reply::json({{"success", 0}}), "保存失败"}, Case{dropped, "网络不给力"}, Case{Reply::json({{"success", "1"}}), "保存成功"}}) {
        server.reply("GET", "course", commercetest::kAddressUpdate, c.reply);
        form->hideLoading(false);
        ASSERT_TRUE(ui.tap(saveButton()));
        settle();
        EXPECT_EQ(hint(*form), c.hint);
    }
    // Completion fires once, only for the accepted save.
    EXPECT_EQ(completed, 1);
    const auto sent = lastRequest(commercetest::kAddressUpdate);
    // The edit's JSON carries the record's id and no default key.
    EXPECT_EQ(sent.param("addressInfo"), R"({"address" : "世纪大道100号", "area" : "上海市", "city" : "浦东新区", "id" : "302", )"
                                         R"("mobile" : "13912345678", "name" : "林小墨", "province" : "上海"})");
    EXPECT_EQ(sent.params.count("setDefault"), 0u) << "nothing said about the default when unticked";
}

TEST_F(LMAddressEditViewControllerTest, ATapOnTheBackgroundClosesThePickerAndTheKeyboard)
{
    auto form = openForm(record());
    ASSERT_TRUE(ui.tap(nameField(*form)));
    EXPECT_TRUE(nameField(*form)->isFirstResponder());
    ASSERT_TRUE(ui.tapText("所在地区"));
    // Opening the region picker takes focus away from the name field, closing its keyboard.
    EXPECT_FALSE(nameField(*form)->isFirstResponder());
    ASSERT_TRUE(shownPicker());
    ASSERT_TRUE(ui.tapText("完成"));
    EXPECT_EQ(regionLabel(*form)->text(), "上海 上海市 浦东新区") << "closing without a turn changes nothing";
    ASSERT_TRUE(ui.tapText("所在地区"));
    // A tap on the background at (200, 500) closes the open picker.
    ASSERT_TRUE(ui.tapAt({200, 500}));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(shownPicker()) << "the picker panel is gone";
}

// As in the window: the form comes over the address list by "新增地址", and each click is the
// mouse's press and release with the loop turning between, not a tap in one step.
TEST_F(LMAddressEditViewControllerTest, MouseClicksFromTheAddressListKeepTheRegionTheWheelsShow)
{
    server.reply("GET", "course", commercetest::kAddressList, Reply::json({{"success", 1}, {"result", core::Json::array()}}));
    open<LMAddressViewController>("lm://address");
    ui::DisplayInput mouse(1);
    // Each click presses, lets 0.1 seconds pass, releases at the same point, then waits half a
    // second for what it opened.
    const auto click = [&](const std::string& text) {
        auto view = ui.findText(text);
        if (!view)
            return false;
        // Clicks the centre of the found view, converted to window coordinates.
        const ui::Point at = view->convertRect(view->bounds(), nullptr).center();
        mouse.pointerPressed(at);
        advance(0.1);
        mouse.pointerReleased(at);
        settle();
        advance(0.5); // what the click opened has come in
        return true;
    };
    ASSERT_TRUE(click("新增地址")) << ui.dumpTree();
    auto form = std::dynamic_pointer_cast<LMAddressEditViewController>(top());
    ASSERT_TRUE(form);
    ASSERT_TRUE(click("所在地区"));
    ASSERT_TRUE(shownPicker());
    // Opened from the list, a new address's picker shows the first row of each wheel.
    EXPECT_EQ(namesInBand(*shownPicker()), (std::vector<std::string>{"北京", "北京市", "东城区"}));
    ASSERT_TRUE(click("完成"));
    EXPECT_FALSE(shownPicker());
    // "完成" keeps exactly what the unturned wheels showed.
    EXPECT_EQ(regionLabel(*form)->text(), "北京 北京市 东城区");
}
