#pragma once

#include <memory>
#include <string>

#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/WLabel.h"
#include "app/kit/WViewController.h"
#include "platform/ui/ImageView.h"

// "lm://teacher" with "teacher" (an LMTeacher): the teacher's round avatar, name and description
// on a 400-point white panel under the screen's own bar. It sends nothing; any other "teacher"
// value gives an empty panel.
// Main thread only.
class LMCourseTeacherDetailViewController : public WViewController {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    const std::shared_ptr<LMTeacher>& teacher() const { return m_teacher; }
    void setTeacher(std::shared_ptr<LMTeacher> teacher) { m_teacher = std::move(teacher); }

    std::string title() const override { return "教师资料"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool enableDragBack() const override { return true; }

    void viewDidLoad() override;
    // The application's share sheet for this screen; no control of the page sends it.
    void share();

private:
    // The white panel that holds the teacher's views.
    std::shared_ptr<ui::View> m_panel;
    std::shared_ptr<LMTeacher> m_teacher;
    std::shared_ptr<ui::ImageView> m_avatarView;
    std::shared_ptr<WLabel> m_nameLabel;
    std::shared_ptr<WLabel> m_descLabel;
};
