/*
 * Joins a sign and a price: "￥" and "99" give "￥99", and an empty price gives an empty text.
 */
#include "app/Classes/Courses/LMCourseDetailItemBase.h"

std::string LMCoursePriceText(const char* sign, const std::string& price)
{
    return price.empty() ? std::string() : sign + price;
}
