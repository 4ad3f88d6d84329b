/*
 * Maps one catalogue course from its reply dictionary, builds the sign-up line and turns a
 * selection into a logged route. The matching cell copies those fields into labels and lays them
 * out on an inset card. The cell reads only the mapped strings, aStr and priceText(), so
 * updateWithDictionary has to have run first. Every label position comes from the card's size, and
 * the card's height follows from the item's fixed 116-point row.
 */
#include "app/catalog/LMCourseInfoCellItem.h"

#include <limits>

#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseInfoCell);

void LMCourseInfoCellItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("isBuy", isBuy)("categoryName", categoryName)("courseId", courseId)("courseAppImage", courseAppImage);
    m("courseSalePrice", courseSalePrice)("courseTime", courseTime)("courseTitle", courseTitle)("userNum", userNum);
    m("wapPage", wapPage);
}

void LMCourseInfoCellItem::updateWithDictionary(const core::Json& dictionary)
{
    WTableViewCellItem::updateWithDictionary(dictionary);
    // Kept apart from categoryName because a mapped empty string cannot tell an absent or null key
    // from an empty name. action() uses it to pick the log event.
    m_hasCategoryName = dictionary.is_object() && dictionary.contains("categoryName") && !dictionary["categoryName"].is_null();
    // Without a count the line says nothing rather than "人已报名" after an empty number.
    aStr = ui::AttributedString();
    if (!userNum.empty()) {
        aStr = WAttributedString(userNum, WSystemFont(12), WColorWithHex(0x209C61));
        aStr.append(WAttributedString("人已报名", WSystemFont(12), WColorWithHex(0xB9B9B9)));
    }
}

std::string LMCourseInfoCellItem::priceText() const
{
    // Any non-zero isBuy counts as owned, and then the text replaces the price rather than
    // standing beside it.
    if (isBuy != 0)
        return "已添加";
    // The full-width yen sign goes only before a non-empty price: "99" gives "￥99", and "" gives
    // "".
    return courseSalePrice.empty() ? std::string() : "￥" + courseSalePrice;
}

std::string LMCourseInfoCellItem::coursePageURL() const
{
    return LMCoursePageURL(courseId);
}

std::optional<WURLAction> LMCourseInfoCellItem::action()
{
    // Featured cards (those with a category) and zone cards log under different event names, each
    // with the course id.
    PZLogManager::log(m_hasCategoryName ? "CourseRecmdCard" : "CourseZoneCard", courseId);
    // Web-page courses open the course site's page in the web view instead of the native detail
    // screen.
    if (wapPage)
        return WURLAction{"lm://webview", {{"url", coursePageURL()}}};
    // The title travels as courseName, which the detail screen shows as its title until its own
    // reply arrives.
    return WURLAction{"lm://courseDetail", {{"courseId", courseId}, {"courseName", courseTitle}}};
}

LMCourseInfoCell::LMCourseInfoCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());

    m_courseImg = std::make_shared<ui::ImageView>();
    m_courseImg->setContentMode(ui::ContentMode::ScaleAspectFit);

    auto label = [](const ui::Font& font, unsigned colour) {
        auto l = std::make_shared<WLabel>();
        l->setFont(font);
        l->setTextColor(WColorWithHex(colour));
        return l;
    };
    m_titleLabel = label(WBoldSystemFont(15), 0x222222);
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_timeLabel = label(WSystemFont(12), 0x666666);
    m_categoryLabel = label(WSystemFont(10), 0xB9B9B9);
    m_priceLabel = label(WSystemFont(13), 0x209C61);
    m_userNumLabel = std::make_shared<WLabel>();

    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_courseImg, m_titleLabel, m_timeLabel, m_categoryLabel, m_priceLabel, m_userNumLabel})
        contentView()->addSubview(v);
}

void LMCourseInfoCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto course = std::dynamic_pointer_cast<LMCourseInfoCellItem>(item);
    if (!course)
        return;
    ui::WebImage::setImage(m_courseImg, course->courseAppImage, ui::Image::named("banner_class0"));
    m_titleLabel->setText(course->courseTitle);
    m_timeLabel->setText(course->courseTime);
    m_categoryLabel->setText(course->categoryName);
    m_userNumLabel->setAttributedText(course->aStr);
    m_priceLabel->setText(course->priceText());
    // Label sizes depend on the new text, so a reused cell lays itself out again instead of
    // keeping the old row's frames.
    setNeedsLayout();
}

void LMCourseInfoCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    // A white card 7 points in from each side with a 6-point gap under it.
    contentView()->setFrame({b.x() + 7, b.y(), b.width() - 14, b.height() - 6});
    Background::layoutBackgroundViews(*this);

    const double cw = contentView()->bounds().width(), ch = contentView()->bounds().height();
    // The cover is a square as tall as the card: the 116-point row less the 6-point gap gives 110
    // by 110.
    m_courseImg->setFrame({0, 0, ch, ch});

    // The text column is the card width less the cover, a 22-point gap on its left and 10 points
    // on the right. The 60-point height caps how many title lines fit, and the tail is cut.
    Sizes::sizeToFitSize(*m_titleLabel, {cw - ch - 22 - 10, 60});
    Sizes::setLeft(*m_titleLabel, Sizes::right(*m_courseImg) + 22);
    Sizes::setTop(*m_titleLabel, 16);

    // Bounded as the title is, so a long time text ends inside the card.
    Sizes::sizeToFitSize(*m_timeLabel, {cw - ch - 22 - 10, std::numeric_limits<double>::max()});
    Sizes::setLeft(*m_timeLabel, Sizes::left(*m_titleLabel));
    Sizes::setTop(*m_timeLabel, Sizes::bottom(*m_titleLabel) + 4);

    Sizes::w_sizeToFit(*m_categoryLabel);
    Sizes::setLeft(*m_categoryLabel, Sizes::left(*m_timeLabel));
    Sizes::setBottom(*m_categoryLabel, ch - 11);

    Sizes::w_sizeToFit(*m_userNumLabel);
    Sizes::setLeft(*m_userNumLabel, Sizes::left(*m_timeLabel));
    Sizes::setTop(*m_userNumLabel, Sizes::bottom(*m_timeLabel) + 4);

    Sizes::w_sizeToFit(*m_priceLabel);
    Sizes::setRight(*m_priceLabel, cw - 11);
    Sizes::setBottom(*m_priceLabel, ch - 11);
}
