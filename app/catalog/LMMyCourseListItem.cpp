/*
 * Shows one of the learner's courses and opens it. The row item turns selection into a
 * course-detail route. While it shows a course, the cell observes the course's fields, rebuilding
 * texts and choosing which bottom views show. Layout places the cover, the texts and a live button
 * sized to the screen width. The static helpers format the next live time, the live progress and
 * the live route, and enterLive checks the network before taking that route.
 */
#include "app/catalog/LMMyCourseListItem.h"

#include <limits>

#include "app/kit/LMCellAction.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/net/Reachability.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMMyCourseListCell);

std::optional<WURLAction> LMMyCourseListItem::action()
{
    LM_ASSERT_MAIN();
    // A row without a course has no action, so selecting it opens nothing.
    if (!viewModel)
        return std::nullopt;
    return WURLAction{"lm://courseDetail", {{"courseId", viewModel->courseId.get()}, {"courseName", viewModel->courseTitle.get()}}, true};
}

std::string LMMyCourseListCell::nextLiveText(double milliseconds)
{
    // The negated test also catches NaN: a time of 0, below 0 or NaN gives the all-over text.
    if (!(milliseconds > 0))
        return "所有直播都已结束，谢谢观看";
    // The calendar year: the week-numbering year is off by one around New Year.
    static const core::DateFormatter format("y年M月d日 HH:mm下次直播");
    // The formatter takes seconds, so 1700000000000 ms is passed as 1700000000.
    return format.stringFromDate(milliseconds / 1000);
}

ui::AttributedString LMMyCourseListCell::progressText(const std::string& index, const std::string& totalCourses)
{
    auto text = WAttributedString("正在直播", WSystemFont(12), WColorWithGray(102));
    // Example: index "3" and total "10" give "正在直播3/10课时" with only "3/10" in green.
    text.append(WAttributedString(index + "/" + totalCourses, WSystemFont(12), WColorWithHex(0x209C61)));
    text.append(WAttributedString("课时", WSystemFont(12), WColorWithGray(102)));
    return text;
}

std::optional<std::string> LMMyCourseListCell::liveRoute(const LMMyCourseItem& course)
{
    std::string route = "lm://live";
    // Parts are added in the order course, lesson, sub-lesson; the first empty one stops the
    // build.
    for (const auto* part : {&course.courseId, &course.lesson, &course.subLesson}) {
        if (part->get().empty())
            return std::nullopt;
        // Each id is percent-encoded, so a slash or space inside it cannot split the route into
        // extra parts.
        route += "/" + net::percentEncode(part->get());
    }
    return route;
}

LMMyCourseListCell::LMMyCourseListCell()
{
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithGray(204));
    // The separator is a layer on the content view; layoutSubviews puts it on the bottom pixel
    // row.
    contentView()->layer().addSublayer(m_line);
    setCellBackgroundColor(ui::Color::white());

    // The cover's frame is fixed here, and layout reads its right edge, 7 + 92 = 99, as the left
    // edge for the separator and the texts.
    m_imageView = std::make_shared<ui::ImageView>(ui::Rect{7, 9, 92, 102});
    m_imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_liveIcon = std::make_shared<ui::ImageView>();
    m_liveIcon->setImage(ui::Image::named("mark_live_class"));
    m_liveIcon->setContentMode(ui::ContentMode::ScaleAspectFit);

    using LabelHelper::labelWithFont;
    m_titleLabel = labelWithFont<WLabel>(WBoldSystemFont(15), WColorWithGray(34));
    m_timeLabel = labelWithFont<WLabel>(WSystemFont(12), WColorWithGray(102));
    m_stateLabel = labelWithFont<WLabel>(WSystemFont(12));
    m_liveLabel = labelWithFont<WLabel>(WSystemFont(12), WColorWithGray(102));
    m_liveLabel->setText("直播中");
    m_nextliveLabel = labelWithFont<WLabel>(WSystemFont(12), WColorWithGray(102));
    m_categoryLabel = labelWithFont<WLabel>(WSystemFont(10), WColorWithGray(61));

    m_liveButton = ui::Button::make(ui::ButtonType::Custom);
    m_liveButton->setTitle("直播中", ui::ControlState::Normal);
    m_liveButton->titleLabel()->setFont(WSystemFont(14));
    m_liveButton->setBackgroundColor(WColorWithHex(0x09BC64));
    m_liveButton->layer().setCornerRadius(2);
    m_liveButton->setClipsToBounds(true);
    m_liveButton->addAction(ui::ControlEvent::TouchUpInside,
                            LMCellAction::to<LMMyCourseListCell>([](LMMyCourseListCell& cell, ui::Control&) { cell.enterLive(); }));

    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_imageView, m_liveIcon, m_titleLabel, m_timeLabel, m_stateLabel, m_liveLabel, m_nextliveLabel, m_liveButton, m_categoryLabel})
        contentView()->addSubview(v);
}

void LMMyCourseListCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMMyCourseListItem>(item);
    // A foreign item, or one without a course, leaves m_course null and returns without binding
    // anything.
    m_course = row ? row->viewModel : nullptr;
    if (!m_course)
        return;
    LMMyCourseItem& course = *m_course;
    // Makes one setter per label that writes the text and requests layout, since label sizes
    // follow text length.
    auto text = [this](const std::shared_ptr<WLabel>& label) {
        return [this, label](const std::string& value) {
            label->setText(value);
            setNeedsLayout();
        };
    };
    observeItem(course.courseTitle, text(m_titleLabel));
    observeItem(course.courseTime, text(m_timeLabel));
    observeItem(course.categoryName, [this](const std::string& name) {
        m_categoryLabel->setText(name);
        updateVisibility();
    });
    // Derived texts read every field they use at the time of the change.
    auto progress = [this](const std::string&) {
        m_stateLabel->setAttributedText(progressText(m_course->index.get(), m_course->totalCourses.get()));
        setNeedsLayout();
    };
    // Registered on both fields, so a change to either one rebuilds the whole progress text.
    observeItem(course.index, progress);
    observeItem(course.totalCourses, progress);
    observeItem(course.nextLiveTime, [this](double when) {
        m_nextliveLabel->setText(nextLiveText(when));
        setNeedsLayout();
    });
    // The live flag only changes visibility. The category observer also calls updateVisibility,
    // since an empty category frees the bottom line for the next live time.
    observeItem(course.live, [this](bool) { updateVisibility(); });

    // The cover is set once from the current URL rather than observed, so a later courseAppImage
    // change shows only when the item is set again.
    ui::WebImage::setImage(m_imageView, course.courseAppImage.get(), ui::Image::named("banner_class0"));
    setNeedsLayout();
}

void LMMyCourseListCell::updateVisibility()
{
    if (!m_course)
        return;
    // Live shows the button, the progress, the icon and the live label; a course that is not live
    // and has no category shows only the next live time.
    const bool live = m_course->live.get();
    const bool hasCategory = !m_course->categoryName.get().empty();
    m_liveButton->setHidden(!live);
    m_stateLabel->setHidden(!live);
    m_liveIcon->setHidden(!live);
    m_liveLabel->setHidden(!live);
    m_categoryLabel->setHidden(!hasCategory);
    // The bottom line holds one of: the category, the live mark, or the next live time.
    m_nextliveLabel->setHidden(hasCategory || live);
    setNeedsLayout();
}

void LMMyCourseListCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const double cw = contentView()->bounds().width(), ch = contentView()->bounds().height();
    // One physical pixel: on a 3x screen this is 1/3 point.
    const double px = 1 / ui::Screen::main().scale();
    const double imageRight = Sizes::right(*m_imageView);

    auto row = std::dynamic_pointer_cast<LMMyCourseListItem>(tableViewCellItem());
    // The last row's separator starts at 0 and spans the full width; other rows start it at the
    // cover's right edge, 99.
    const double x0 = row && row->isLast ? 0 : imageRight;
    m_line->setFrame({x0, ch - px, cw - x0, px});

    // The title wraps between a 22-point left gap and a 22-point right margin: on a 375-wide
    // content view it may be 375 − 99 − 44 = 232 wide.
    Sizes::sizeToFitSize(*m_titleLabel, {cw - imageRight - 44, std::numeric_limits<double>::max()});
    Sizes::setLeft(*m_titleLabel, imageRight + 22);
    Sizes::setTop(*m_titleLabel, 22);
    const double left = Sizes::left(*m_titleLabel);

    Sizes::w_sizeToFit(*m_timeLabel);
    Sizes::setLeft(*m_timeLabel, left);
    Sizes::setTop(*m_timeLabel, Sizes::bottom(*m_titleLabel) + 5);

    Sizes::w_sizeToFit(*m_stateLabel);
    Sizes::setLeft(*m_stateLabel, left);
    Sizes::setTop(*m_stateLabel, Sizes::bottom(*m_timeLabel) + 5);

    m_liveIcon->sizeToFit();
    Sizes::setLeft(*m_liveIcon, left);
    Sizes::setBottom(*m_liveIcon, ch - 15);

    Sizes::w_sizeToFit(*m_liveLabel);
    Sizes::setLeft(*m_liveLabel, Sizes::right(*m_liveIcon) + 2);
    Sizes::setCenterY(*m_liveLabel, Sizes::centerY(*m_liveIcon));

    Sizes::w_sizeToFit(*m_categoryLabel);
    // A live course with a category shows both on one line: the category after the live mark.
    const bool liveMark = !m_liveIcon->isHidden() || !m_liveLabel->isHidden();
    // When the live mark shows, the category starts 8 points right of the live label; otherwise it
    // starts at the title's left edge.
    Sizes::setLeft(*m_categoryLabel, liveMark ? Sizes::right(*m_liveLabel) + 8 : left);
    Sizes::setBottom(*m_categoryLabel, ch - 15);

    Sizes::w_sizeToFit(*m_nextliveLabel);
    Sizes::setLeft(*m_nextliveLabel, left);
    // The next live time shares the category's line; updateVisibility keeps at most one of the two
    // showing.
    Sizes::setBottom(*m_nextliveLabel, Sizes::bottom(*m_categoryLabel));

    const double screenWidth = ui::Screen::main().size().width;
    // Scaled from a 414-wide design: on a 375-point screen the button is about 81.5 × 27.2.
    Sizes::setSize(*m_liveButton, {screenWidth * 90 / 414, screenWidth * 30 / 414});
    Sizes::setRight(*m_liveButton, cw - 7);
    Sizes::setBottom(*m_liveButton, ch - 9);
}

void LMMyCourseListCell::enterLive()
{
    PZLogEvent("UserCourseListenBtn");
    // When offline, a hint shows on the cell's screen, if one is found, and nothing opens.
    if (!net::Reachability::shared().isReachable()) {
        if (auto screen = Sizes::viewController(*this))
            ProgressHUD::showHint(*screen, "请检查网络", 1);
        return;
    }
    // The event is logged and the network checked even without a course; only after that does a
    // missing course stop the tap.
    if (!m_course)
        return;
    // A course missing any id opens nothing instead of a route to another screen.
    if (auto route = liveRoute(*m_course))
        URLAction::openWithQuery(*route, {}, true);
}
