#pragma once

#include <memory>

#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"

// The base of the course detail's header rows: each shows part of one course. Made empty, then
// given the course; rows that derive texts from it override setDetailModel.
class LMCourseDetailItemBase : public WTableViewCellItem {
public:
    core::Observable<std::shared_ptr<LMCourseDetailModel>> detailModel;

    virtual void setDetailModel(std::shared_ptr<LMCourseDetailModel> model) { detailModel.set(std::move(model)); }
};

// A price as the detail shows it: the sign, then the reply's text; nothing at all without a price.
std::string LMCoursePriceText(const char* sign, const std::string& price);
