/*
 * Shows what an order bought, built entirely from constraints. setItemInfo adds an image and title
 * for a single course, or a package title and then one image-and-title pair per course, chained
 * downward. In the detail style it lays a transparent CourseBand over each course that opens its
 * course detail. setStyle must come before setItemInfo, because the style picks the package
 * title's inset and decides whether bands are made. setPayPrice reads the item already set to
 * place the price. Every call adds subviews and never removes earlier ones.
 */
#include "app/commerce/LMCourseWapperView.h"

#include <charconv>
#include <cstdio>

#include "app/kit/UILabel+Helper.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"

using ui::LayoutAttribute;

namespace {

// The image is filled from the URL through WebImage.
std::shared_ptr<ui::ImageView> courseImage(const std::string& url)
{
    auto image = std::make_shared<ui::ImageView>();
    ui::WebImage::setImage(image, url);
    return image;
}

// The leading digits of an id as a number, 0 when it has none or they do not fit.
int64_t integerValue(const std::string& id)
{
    // Worked examples: only leading spaces are skipped, and one '+' is dropped. " 42abc" gives 42.
    // "abc", "" and all-space ids give 0. A value too large for int64_t fails from_chars with out
    // of range, which also gives 0.
    size_t start = id.find_first_not_of(' ');
    if (start == std::string::npos)
        return 0;
    int64_t value = 0;
    const char* first = id.data() + start;
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, id.data() + id.size(), value);
    return error == std::errc() ? value : 0;
}

} // namespace

void LMCourseWapperView::setStyle(uint64_t style)
{
    LM_ASSERT_MAIN();
    m_style = style;
    // Any other style value leaves m_rightOffset as it was. Only the package title reads it; the
    // course titles use fixed insets.
    if (style == ListStyle)
        m_rightOffset = -82;
    else if (style == DetailStyle)
        m_rightOffset = -13;
}

std::shared_ptr<WLabel> LMCourseWapperView::titleLabel(const std::string& text)
{
    auto label = LabelHelper::labelWithFont<WLabel>(WSystemFont(15), WColorWithGray(34));
    label->setText(text);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    return label;
}

void LMCourseWapperView::setItemInfo(std::shared_ptr<LMOrderItemInfo> itemInfo)
{
    LM_ASSERT_MAIN();
    m_itemInfo = std::move(itemInfo);
    // A null item is stored, but views added earlier stay.
    if (!m_itemInfo)
        return;
    // shared_from_this needs this view to be already held by a shared_ptr when this is called.
    auto self = std::static_pointer_cast<View>(shared_from_this());

    if (!m_itemInfo->isPackage) {
        auto image = courseImage(m_itemInfo->courseImage);
        addSubview(image);
        image->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(self).offset(30);
            make.left().equalTo(self).offset(14);
            make.size().equalTo(ui::Size{80, 80});
        });
        auto title = titleLabel(m_itemInfo->courseTitle);
        title->setNumberOfLines(0);
        title->setLineBreakMode(ui::LineBreakMode::WordWrap);
        addSubview(title);
        title->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(self).offset(34);
            make.left().equalTo(self).offset(110);
            make.right().equalTo(self).offset(-82);
            // The title's bottom is pinned to the image's bottom, so its box is exactly as tall as
            // the 80-point image.
            make.bottom().equalTo(image->anchor(LayoutAttribute::Bottom));
        });
        if (m_style == DetailStyle)
            addCourseBand(image, m_itemInfo->courseId);
        return;
    }

    m_packageLabel = titleLabel(m_itemInfo->packageTitle);
    m_packageLabel->setNumberOfLines(1);
    addSubview(m_packageLabel);
    m_packageLabel->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(self).offset(25);
        make.left().equalTo(self).offset(13);
        make.right().equalTo(self).offset(m_rightOffset);
    });
    // Each course hangs 22 points below the previous one's image; the first hangs below the
    // package title.
    std::shared_ptr<ui::View> anchor = m_packageLabel;
    for (const auto& course : m_itemInfo->courses) {
        // Null courses are skipped and leave no gap in the chain.
        if (!course)
            continue;
        auto image = courseImage(course->courseImg);
        addSubview(image);
        image->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(anchor->anchor(LayoutAttribute::Bottom)).offset(22);
            make.left().equalTo(self).offset(14);
            make.size().equalTo(ui::Size{80, 80});
        });
        auto title = titleLabel(course->courseTitle);
        title->setNumberOfLines(0);
        addSubview(title);
        title->makeConstraints([&](ui::ConstraintMaker& make) {
            make.top().equalTo(image->anchor(LayoutAttribute::Top)).offset(4);
            make.left().equalTo(self).offset(110);
            make.right().equalTo(self).offset(-13);
            make.bottom().equalTo(image->anchor(LayoutAttribute::Bottom));
        });
        if (m_style == DetailStyle)
            addCourseBand(image, course->courseId);
        anchor = image;
    }
}

void LMCourseWapperView::addCourseBand(const std::shared_ptr<ui::View>& image, const std::string& courseId)
{
    auto band = std::make_shared<CourseBand>();
    // The id is parsed once here; a non-numeric id becomes 0, which gotoCourseDetail ignores.
    band->courseId = integerValue(courseId);
    band->setBackgroundColor(ui::Color::clear());
    addSubview(band);
    auto self = std::static_pointer_cast<View>(shared_from_this());
    // The band spans the full width and the image's height, so a tap on the title also opens the
    // course.
    band->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(image->anchor(LayoutAttribute::Top));
        make.bottom().equalTo(image->anchor(LayoutAttribute::Bottom));
        make.left().equalTo(self);
        make.right().equalTo(self);
    });
    // The action holds only a weak reference, so the band does not keep this view alive.
    std::weak_ptr<LMCourseWapperView> weak = std::static_pointer_cast<LMCourseWapperView>(self);
    band->addAction(ui::ControlEvent::TouchUpInside,
                    core::guarded(weak, [](LMCourseWapperView& view, ui::Control& control) {
                        // The cast holds because this action is attached only to a CourseBand.
                        view.gotoCourseDetail(static_cast<const CourseBand&>(control));
                    }));
}

void LMCourseWapperView::setPayPrice(double payPrice)
{
    LM_ASSERT_MAIN();
    m_payPrice = payPrice;
    char text[64];
    // For example, 99.5 becomes "¥99.50". snprintf cuts the text at the buffer's end rather than
    // writing past it.
    std::snprintf(text, sizeof text, "¥%.2f", payPrice);
    m_priceLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(16), WColorWithHex(0x09BC64));
    m_priceLabel->setText(text);
    addSubview(m_priceLabel);
    // The price's top matches the first title's top: 25 below a package title, 34 beside a single
    // course. With no item set yet, 34 is used.
    const bool package = m_itemInfo && m_itemInfo->isPackage;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    m_priceLabel->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(self).offset(package ? 25 : 34);
        make.right().equalTo(self).offset(-14);
    });
}

void LMCourseWapperView::gotoCourseDetail(const CourseBand& band)
{
    LM_ASSERT_MAIN();
    // 0 stands both for no id and for an id that would not parse.
    if (band.courseId == 0)
        return;
    URLAction::openWithQuery("lm://courseDetail", {{"courseId", band.courseId}});
}
