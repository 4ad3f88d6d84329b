/*
 * Shows the live-now reminder. updateNotice fetches "mycourse.json" under a fresh m_generation,
 * and didLoad handles only the latest reply. It picks the live started courses, stores the single
 * one's id and title, then either removes the bar or sets the reminder and unhides it. Showing
 * goes through LMRootNoticeBar::setHidden, so the root's tab rule still applies.
 */
#include "app/catalog/LMNoticeBar.h"

#include <limits>

#include "app/catalog/LMMyCourseModel.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/ui/Image.h"

LM_REGISTER_CLASS(ui::View, LMNoticeBar);

LMNoticeBar::LMNoticeBar(const ui::Rect& frame)
{
    setFrame(frame);
    m_closeButton = ui::Button::make(ui::ButtonType::Custom);
    m_closeButton->setImage(ui::Image::named("ico_close_notice"), ui::ControlState::Normal);
    // The bar is found as the button's superview, which holds while the button stays its subview.
    m_closeButton->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& button) {
        if (auto bar = std::dynamic_pointer_cast<LMNoticeBar>(button.superview()))
            bar->closeNotice();
    });
    addSubview(m_closeButton);
    // Without that image the bar gets no background image.
    if (auto background = ui::Image::named("bg_notice"))
        setBackgroundImage(Stretch::stretchableImageByHeightCenter(*background), ui::ControlState::Normal);
    m_lessonLabel = std::make_shared<WLabel>();
    // Long titles are cut in the middle, keeping both ends visible.
    m_lessonLabel->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    addSubview(m_lessonLabel);
}

std::vector<std::shared_ptr<LMMyCourseItem>> LMNoticeBar::liveCount(const std::vector<std::shared_ptr<LMMyCourseItem>>& courses)
{
    std::vector<std::shared_ptr<LMMyCourseItem>> live;
    for (const auto& course : courses)
        if (course && course->live.get())
            live.push_back(course);
    return live;
}

ui::AttributedString LMNoticeBar::noticeText(const std::vector<std::shared_ptr<LMMyCourseItem>>& live)
{
    if (live.empty())
        return {};
    // One live course shows its title at 16 points; several show a count such as "3门课" at 12
    // points.
    const double size = live.size() == 1 ? 16 : 12;
    const std::string name = live.size() == 1 ? live[0]->courseTitle.get() : std::to_string(live.size()) + "门课";
    auto text = WAttributedString("您有", WSystemFont(size), ui::Color::white());
    text.append(WAttributedString(name, WSystemFont(size), WColorWithHex(0x209C61)));
    text.append(WAttributedString("正在直播，点击进入", WSystemFont(size), ui::Color::white()));
    return text;
}

void LMNoticeBar::updateNotice()
{
    LM_ASSERT_MAIN();
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMNoticeBar>();
    LMHTTPManager::courseManager()->GET("mycourse.json", nullptr,
                                        LMEnvelopeHandler(core::guarded(weak, [this, generation](auto&, const core::Json& data, const auto&) {
                                            if (generation == m_generation)
                                                didLoad(data);
                                        })));
}

void LMNoticeBar::didLoad(const core::Json& data)
{
    // A failed request reads as no live course: the bar goes.
    const auto model = WObject::create<LMMyCourseModel>(data);
    const auto live = liveCount(model->startCourses);
    // With two or more live, both stay empty, so the root's tap gets no single course.
    m_courseId = live.size() == 1 ? live[0]->courseId.get() : std::string();
    m_courseName = live.size() == 1 ? live[0]->courseTitle.get() : std::string();
    if (live.empty()) {
        // Hidden as well as removed, so isShowing is false either way and the showing callback
        // fires.
        setHidden(true);
        removeFromSuperview();
        return;
    }
    setNoticeContent(noticeText(live));
    // Never added to a view here: a bar closed meanwhile stays closed.
    setHidden(false);
}

void LMNoticeBar::setNoticeContent(const ui::AttributedString& text)
{
    LM_ASSERT_MAIN();
    m_lessonLabel->setAttributedText(text);
    setNeedsLayout();
}

void LMNoticeBar::closeNotice()
{
    LM_ASSERT_MAIN();
    PZLogEvent("CourseRecmdRemindStop");
    removeFromSuperview();
}

void LMNoticeBar::layoutSubviews()
{
    LMRootNoticeBar::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // The label fits within the width minus 60 points, leaving room for the close button, with no
    // height limit.
    Sizes::sizeToFitSize(*m_lessonLabel, {w - 60, std::numeric_limits<double>::max()});
    Sizes::setCenterX(*m_lessonLabel, w / 2);
    Sizes::setCenterY(*m_lessonLabel, h / 2 - 3);
    // The centre of the 30-point button sits at h/2 - 3, level with the label's centre.
    m_closeButton->setFrame({w - 30, h / 2 - 3 - 15, 30, 30});
}
