/*
 * Works out the sign-up row's texts when the course is set and shows them in a cell. Status 1
 * counts down to the registration deadline in days and hours and adds the signed-up count;
 * statuses 2 and 4 give a fixed sentence. The cell rereads the item's strings whenever its model
 * changes and hides the count for status 4. It places the count at the right and gives the time
 * text the width left over.
 */
#include "app/Classes/Courses/LMCourseDetailTimeItem.h"

#include <algorithm>
#include <cmath>

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Clock.h"
#include "platform/core/CheckedInteger.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailTimeCell);

namespace {

ui::AttributedString part(const std::string& text, bool highlighted)
{
    // Numbers are green and the words around them dark grey, all at 12 points.
    return WAttributedString(text, WSystemFont(12), highlighted ? WColorWithHex(0x209C61) : WColorWithGray(34));
}

} // namespace

void LMCourseDetailTimeItem::setDetailModel(std::shared_ptr<LMCourseDetailModel> model)
{
    // A null model gives status 0, which matches neither branch, so the strings already held stay.
    const int status = model ? model->coursestatus : 0;
    if (status == 1) {
        // Once the deadline has passed the line reads zero rather than counting backwards. A
        // deadline no integer holds is none, as when the reply has no deadline.
        const double left = std::floor(model->registrationDeadline / 1000 - core::now());
        const int64_t seconds = std::max<int64_t>(0, core::checkedInteger<int64_t>(left).value_or(0));
        const int64_t days = seconds / 86400;
        const int64_t hours = seconds / 3600 % 24;
        ui::AttributedString time = part("距报名结束还有", false);
        time.append(part(std::to_string(days), true));
        time.append(part("天", false));
        time.append(part(std::to_string(hours), true));
        time.append(part("小时", false));
        timeAttributedString = std::move(time);
        ui::AttributedString count;
        // Without a number there is nothing to say, rather than a placeholder before the words.
        if (!model->userNum.empty()) {
            count = part(model->userNum, true);
            count.append(part("人已报名", false));
        }
        signUpCountAttributedString = std::move(count);
    } else if (status == 2 || status == 4) {
        timeAttributedString = WAttributedString(status == 2 ? "报名已结束" : "该过程已过期,不再提供录播", WSystemFont(12), ui::Color::black());
        signUpCountAttributedString.reset();
    }
    // The strings are set before the base stores the model, so anything reacting to the stored
    // model finds them already updated.
    LMCourseDetailItemBase::setDetailModel(std::move(model));
}

LMCourseDetailTimeCell::LMCourseDetailTimeCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_signUpCountLabel = std::make_shared<WLabel>();
    m_timeLabel = std::make_shared<WLabel>();
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithGray(230));
    contentView()->addSubview(m_signUpCountLabel);
    contentView()->addSubview(m_timeLabel);
    contentView()->layer().addSublayer(m_line);
}

void LMCourseDetailTimeCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMCourseDetailTimeItem>(item);
    if (!row)
        return;
    // The row is held weakly, so the closure keeps nothing alive; a missing string shows as empty
    // text.
    observeItem(row->detailModel, [this, weakRow = std::weak_ptr(row)](const auto& model) {
        auto row = weakRow.lock();
        if (!row)
            return;
        m_signUpCountLabel->setAttributedText(row->signUpCountAttributedString.value_or(ui::AttributedString()));
        m_timeLabel->setAttributedText(row->timeAttributedString.value_or(ui::AttributedString()));
        // Only status 4 hides the count, and layout then gives the time text the full width.
        m_signUpCountLabel->setHidden(model && model->coursestatus == 4);
        setNeedsLayout();
    });
}

void LMCourseDetailTimeCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    double timeWidth = b.width() - 36;
    // The count is right-aligned 18 points from the edge, and the time text runs from 18 to 36
    // points short of it. Example: width 375 with the count's left at 300 gives the time text 264.
    if (!m_signUpCountLabel->isHidden()) {
        Sizes::w_sizeToFit(*m_signUpCountLabel);
        Sizes::setRight(*m_signUpCountLabel, b.width() - 18);
        Sizes::setCenterY(*m_signUpCountLabel, b.height() / 2);
        timeWidth = Sizes::left(*m_signUpCountLabel) - 36;
    }
    Sizes::sizeToFitSize(*m_timeLabel, {timeWidth, b.height()});
    Sizes::setLeft(*m_timeLabel, 18);
    Sizes::setCenterY(*m_timeLabel, b.height() / 2);
    // The separator is inset 18 points on both sides.
    m_line->setFrame({18, b.height() - 1, b.width() - 36, 1});
}
