/*
 * Builds a teacher button: a 30-point round avatar at the left with the name beside it. The
 * subviews ignore touches, so the whole control takes the tap. setTeacher fills both from the
 * teacher, and a tap logs an event and then opens that teacher's page.
 */
#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"

#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/ui/WebImage.h"

LMCourseDetailTeacherButton::LMCourseDetailTeacherButton()
{
    m_imageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 30, 30});
    // A radius of half the 30-point side, with clipping, makes the avatar a circle.
    m_imageView->layer().setCornerRadius(15);
    m_imageView->setClipsToBounds(true);
    // Touches pass through the subviews to the control, so its TouchUpInside fires anywhere on it.
    m_imageView->setUserInteractionEnabled(false);
    m_nameLabel = std::make_shared<WLabel>();
    m_nameLabel->setFont(WSystemFont(12));
    m_nameLabel->setTextColor(WColorWithGray(34));
    m_nameLabel->setUserInteractionEnabled(false);
    addSubview(m_imageView);
    addSubview(m_nameLabel);
    // The button lives inside its row's cell and is gone with it; nothing else holds it.
    addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& control) { static_cast<LMCourseDetailTeacherButton&>(control).buttonAction(); });
}

void LMCourseDetailTeacherButton::setTeacher(std::shared_ptr<LMTeacher> teacher)
{
    m_teacher = std::move(teacher);
    // A null teacher clears both the avatar URL and the name to empty.
    setImageURL(m_teacher ? m_teacher->imgUrl : std::string());
    m_nameLabel->setText(m_teacher ? m_teacher->name : std::string());
    setNeedsLayout();
}

void LMCourseDetailTeacherButton::setImageURL(const std::string& url)
{
    m_imageURL = url;
    ui::WebImage::setImage(m_imageView, url);
}

void LMCourseDetailTeacherButton::buttonAction()
{
    PZLogEvent("CourseDetailTeacherBtn");
    // Without a teacher the tap is only logged.
    if (m_teacher)
        URLAction::openWithQuery("lm://teacher", {{"teacher", m_teacher}}, true);
}

void LMCourseDetailTeacherButton::layoutSubviews()
{
    ui::Control::layoutSubviews();
    m_imageView->setFrame({0, 0, 30, 30});
    // The name starts at 38 (the 30-point avatar plus an 8-point gap) and fits in the width left.
    Sizes::sizeToFitSize(*m_nameLabel, {bounds().width() - 38, bounds().height()});
    Sizes::setLeft(*m_nameLabel, 38);
    Sizes::setCenterY(*m_nameLabel, bounds().height() / 2);
}
