#include "app/commerce/LMAddressEditViewController.h"
#include "platform/ui/Keyboard.h"
#include "testing/OrderScreenTestSupport.h"

namespace {

using ordertest::Reply;

class LMAddressEditViewControllerTest : public ordertest::OrderScreenTest {
protected:
    std::shared_ptr<LMAddressEditViewController> openForm(std::shared_ptr<LMAddressCellItem> item = nullptr)
    {
        core::ValueMap query{{"complete", std::function<void()>([this] { ++completed; })}};
        if (item)
            query.emplace("addressItem", item);
        return open<LMAddressEditViewController>("lm://address_edit", query);
    }
    static void fill(LMAddressEditViewController& form, const std::string& name, const std::string& tel, const std::string& region,
                     const std::string& detail)
    {
        form.nameTextField()->setText(name);
        form.telTextField()->setText(tel);
        form.locationTextLabel()->setText(region);
        form.addressTextView()->setText(detail);
    }
    static std::shared_ptr<LMAddressCellItem> record()
    {
        return WObject::create<LMAddressCellItem>({{"id", "302"}, {"name", "林小墨"}, {"mobile", "13912345678"}, {"province", "上海"},
                                                  {"area", "上海市"}, {"city", "浦东新区"}, {"address", "世纪大道100号"}, {"default", true}});
    }

    // The name each wheel shows in the picker's band (its middle row), as drawn.
    static std::vector<std::string> namesInBand(const LMAreaPickerView& picker)
    {
        std::vector<std::string> names;
        const double middle = picker.bounds().height() / 2;
        for (int i = 0; i < LMAreaPickerView::kWheels; ++i) {
            std::string shown;
            for (const auto& row : picker.wheel(i)->subviews()) {
                const ui::Rect r = row->convertRect(row->bounds(), &picker);
                if (std::dynamic_pointer_cast<ui::Label>(row) && r.y() <= middle && middle < r.maxY())
                    shown = lmtest::UIDriver::textOf(*row);
            }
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
    for (const auto& c : {Case{"", "123", "", "", "请输入正确的名字"}, Case{"张三", "1380013800", "", "", "请输入正确的手机号码"},
                          Case{"张三", "13800138000", "", "", "请输入正确的所在地区"},
                          Case{"张三", "13800138000", "北京 北京市 海淀区", "", "请输入正确详细地址"},
                          Case{" ", "13800138000", " ", " ", ""}}) {
        SCOPED_TRACE(c.hint);
        fill(*form, c.name, c.tel, c.region, c.detail);
        form->hideLoading(false);
        EXPECT_EQ(form->validateSubmit(), std::string(c.hint).empty());
        EXPECT_EQ(hint(*form), c.hint);
    }
}

TEST_F(LMAddressEditViewControllerTest, ANewAddressTakesThePickedRegionAndSavesOnceThenCloses)
{
    auto form = openForm();
    EXPECT_EQ(top(), form);
    ASSERT_TRUE(ui.tapText("所在地区"));
    ui.runUntilIdle();
    auto picker = form->picker();
    ASSERT_TRUE(picker && picker->window());
    EXPECT_EQ(form->locationTextLabel()->text(), "") << "the picker reports only when a wheel settles";
    const auto provinces = picker->titles(0);
    const size_t zhejiang = std::find(provinces.begin(), provinces.end(), "浙江省") - provinces.begin();
    ASSERT_LT(zhejiang, provinces.size());
    picker->selectRow(0, int(zhejiang));
    picker->selectRow(2, 2);
    EXPECT_EQ(form->locationTextLabel()->text(), "浙江省 杭州市 西湖区");
    screenshot("address_picker");
    ASSERT_TRUE(ui.tapText("完成"));
    EXPECT_FALSE(picker->window());

    ASSERT_TRUE(ui.tap(form->nameTextField()));
    ui.typeText("王\"小明");
    ASSERT_TRUE(ui.tap(form->telTextField()));
    ui.typeText("13800138000");
    form->addressTextView()->setText("文三路90号");
    ASSERT_TRUE(ui.tap(form->checkBtn()));
    EXPECT_TRUE(form->checkBtn()->isSelected());

    // Refused: the form stays and can be sent again.
    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 0}}));
    ASSERT_TRUE(ui.tap(form->addAddressButton()));
    settle();
    EXPECT_EQ(hint(*form), "添加失败");
    EXPECT_TRUE(form->addAddressButton()->isEnabled());
    EXPECT_EQ(completed, 0);
    advance(1.1);
    ui.runUntilIdle();
    EXPECT_EQ(top(), form);
    server.clearRequests();
    form->hideLoading(false);

    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tap(form->addAddressButton()));
    EXPECT_FALSE(form->addAddressButton()->isEnabled()) << "no second save while one runs";
    EXPECT_FALSE(ui.tap(form->addAddressButton()) && requestCount(commercetest::kAddressAdd) > 1);
    settle();
    ASSERT_EQ(requestCount(commercetest::kAddressAdd), 1u);
    EXPECT_EQ(lastRequest(commercetest::kAddressAdd).param("addressInfo"),
              R"({"address" : "文三路90号", "area" : "杭州市", "city" : "西湖区", "default" : "true", "mobile" : "13800138000", )"
              R"("name" : "王\"小明", "province" : "浙江省"})");
    EXPECT_EQ(hint(*form), "添加成功");
    EXPECT_EQ(completed, 1);
    advance(0.9);
    loop().runUntilIdle();
    EXPECT_EQ(top(), form);
    advance(0.2);
    ui.runUntilIdle();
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
        ui.runUntilIdle();
        EXPECT_EQ(namesInBand(*form->picker()), c.wheels);
        if (!c.item)
            screenshot("address_picker_unturned");
        ASSERT_TRUE(ui.tapText("完成"));
        EXPECT_FALSE(form->picker()->window());
        EXPECT_EQ(form->locationTextLabel()->text(), c.region);
        if (!c.item)
            screenshot("address_after_done");
        form->dismiss();
        ui.runUntilIdle();
    }

    // Saved as chosen: no "请输入正确的所在地区".
    auto form = openForm();
    ASSERT_TRUE(ui.tapText("所在地区"));
    ASSERT_TRUE(ui.tapText("完成"));
    ASSERT_TRUE(ui.typeText(form->nameTextField(), "王小明"));
    ASSERT_TRUE(ui.typeText(form->telTextField(), "13800138000"));
    ASSERT_TRUE(ui.typeText(form->addressTextView(), "东直门1号"));
    server.reply("GET", "course", commercetest::kAddressAdd, Reply::json({{"success", 1}}));
    ASSERT_TRUE(ui.tap(form->addAddressButton()));
    settle();
    EXPECT_EQ(hint(*form), "添加成功");
    ASSERT_EQ(requestCount(commercetest::kAddressAdd), 1u);
    EXPECT_NE(lastRequest(commercetest::kAddressAdd).param("addressInfo").find(R"("area" : "北京市", "city" : "东城区")"), std::string::npos);
}

TEST_F(LMAddressEditViewControllerTest, EditingSendsTheRecordsRegionBackAndReportsEachOutcome)
{
    auto form = openForm(record());
    EXPECT_EQ(form->nameTextField()->text(), "林小墨");
    EXPECT_EQ(form->telTextField()->text(), "13912345678");
    EXPECT_EQ(form->locationTextLabel()->text(), "上海 上海市 浦东新区");
    EXPECT_EQ(form->addressTextView()->text(), "世纪大道100号");
    EXPECT_TRUE(form->checkBtn()->isSelected());
    screenshot("address_edit");

    ASSERT_TRUE(ui.tap(form->checkBtn()));
    struct Case {
        Reply reply;
        const char* hint;
    };
    Reply dropped = Reply::json({{"success", 1}});
    dropped.dropAfter = 0;
    for (const auto& c : {Case{Reply::json({{"success", 0}}), "保存失败"}, Case{dropped, "网络不给力"}, Case{Reply::json({{"success", "1"}}), "保存成功"}}) {
        server.reply("GET", "course", commercetest::kAddressUpdate, c.reply);
        form->hideLoading(false);
        ASSERT_TRUE(ui.tap(form->addAddressButton()));
        settle();
        EXPECT_EQ(hint(*form), c.hint);
    }
    EXPECT_EQ(completed, 1);
    const auto sent = lastRequest(commercetest::kAddressUpdate);
    EXPECT_EQ(sent.param("addressInfo"), R"({"address" : "世纪大道100号", "area" : "上海市", "city" : "浦东新区", "id" : "302", )"
                                         R"("mobile" : "13912345678", "name" : "林小墨", "province" : "上海"})");
    EXPECT_EQ(sent.params.count("setDefault"), 0u) << "nothing said about the default when unticked";
}

TEST_F(LMAddressEditViewControllerTest, ATapOnTheBackgroundClosesThePickerAndTheKeyboard)
{
    auto form = openForm(record());
    ASSERT_TRUE(ui.tap(form->nameTextField()));
    EXPECT_TRUE(form->nameTextField()->isFirstResponder());
    ASSERT_TRUE(ui.tapText("所在地区"));
    EXPECT_FALSE(form->nameTextField()->isFirstResponder());
    ASSERT_TRUE(form->picker()->window());
    ASSERT_TRUE(ui.tapText("完成"));
    EXPECT_EQ(form->locationTextLabel()->text(), "上海 上海市 浦东新区") << "closing without a turn changes nothing";
    ASSERT_TRUE(ui.tapText("所在地区"));
    ASSERT_TRUE(ui.tapAt({200, 500}));
    ui.runUntilIdle();
    EXPECT_FALSE(form->cityView()->superview());
}
