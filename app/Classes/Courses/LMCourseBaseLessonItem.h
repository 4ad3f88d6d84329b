#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMLessonModel.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"

// The base of every lesson row of a course schedule: one lesson entry of a chapter ("category",
// "title", "lesson"), numbered from 1 within its chapter, the chapter's last one marked.
class LMCourseBaseLessonItem : public WTableViewCellItem {
public:
    int category = 0;
    std::shared_ptr<LMLessonModel> lesson;
    std::string title;
    bool isLast = false;
    int index = 0;
    ui::AttributedString attributedContent;
    std::vector<std::string> teachers;

protected:
    void mapFields(WMapper& m) override;
};
