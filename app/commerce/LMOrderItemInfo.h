#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/commerce/LMCourseInfo.h"
#include "app/kit/WObject.h"

// What an order bought: one course ({"courseTitle", "courseImage", "coursePeriod"}) or a
// package ({"packageTitle", "courses": [...]}). After the post-fill `courses` always holds what
// to show: the package's courses, or one made from the single course's fields.
//   item->updateWithDictionary(order);   // the order's post-fill runs it
class LMOrderItemInfo : public WObject {
public:
    bool isPackage = false;
    std::string packageTitle;
    std::vector<std::shared_ptr<LMCourseInfo>> courses;
    std::string courseImage;
    int coursePeriod = 0;
    std::string courseTitle;
    // A single course's id: the order's itemId, never read from the item itself.
    std::string courseId;

    // Reads the item's own fields, not the object it is given.
    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;

private:
    // "courses" as it came; an array, even an empty one, makes the item a package.
    core::Json m_coursesJson;
};
