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
