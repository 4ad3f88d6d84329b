/*
 * Declares the teacher button, a control that keeps the shown teacher, the avatar URL and the two
 * subviews showing them.
 */
#pragma once

#include <memory>
#include <string>

#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/WLabel.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

// One teacher of the teachers row: a round avatar and the name; a tap opens the teacher's page.
class LMCourseDetailTeacherButton : public ui::Control {
public:
    LMCourseDetailTeacherButton();

    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<WLabel>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<LMTeacher>& teacher() const { return m_teacher; }
    void setTeacher(std::shared_ptr<LMTeacher> teacher);
    const std::string& imageURL() const { return m_imageURL; }
    // Records the URL and loads it into the avatar; setTeacher goes through it.
    void setImageURL(const std::string& url);

    void buttonAction();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<WLabel> m_nameLabel;
    // Null until setTeacher; a tap with none opens nothing.
    std::shared_ptr<LMTeacher> m_teacher;
    // The last URL given to setImageURL, empty when the teacher is null.
    std::string m_imageURL;
};
