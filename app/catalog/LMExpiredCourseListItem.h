#pragma once

#include "app/catalog/LMMyCourseListItem.h"

// A course whose validity ended, in the expired-courses list: the my-course row greyed.
class LMExpiredCourseListItem : public LMMyCourseListItem {
public:
    using LMMyCourseListItem::LMMyCourseListItem;
    std::string cellClass() const override { return "LMExpiredCourseListCell"; }
};

class LMExpiredCourseListCell : public LMMyCourseListCell {
public:
    LMExpiredCourseListCell();
};
