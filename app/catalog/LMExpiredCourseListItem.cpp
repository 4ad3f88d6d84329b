/*
 * Greys the my-course row: the registered cell turns its title, time and category labels to grey
 * 211 after the base has built them.
 */
#include "app/catalog/LMExpiredCourseListItem.h"

#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMExpiredCourseListCell);

LMExpiredCourseListCell::LMExpiredCourseListCell()
{
    for (const auto& label : {m_titleLabel, m_timeLabel, m_categoryLabel})
        label->setTextColor(WColorWithGray(211));
}
