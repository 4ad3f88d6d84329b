#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseBaseLessonItem.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/WTableViewCellItem.h"

// The base of both chapter rows of a course schedule. Filled from a chapter object ("category",
// "title", "subList"); each kind turns the raw lesson entries into its own lesson rows as it is
// filled, numbered from 1, the last marked isLast.
class LMCourseBaseHeaderItem : public WTableViewCellItem {
public:
    int category = 0;
    std::string title;
    std::vector<std::shared_ptr<LMCourseBaseLessonItem>> subList;
    LMTeacherNames teachers = std::make_shared<const std::vector<std::string>>();

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
    // One lesson row of this chapter's kind for a raw entry.
    virtual std::shared_ptr<LMCourseBaseLessonItem> makeLessonRow(const core::Json& entry) = 0;

private:
    core::Json m_rawSubList;
};
