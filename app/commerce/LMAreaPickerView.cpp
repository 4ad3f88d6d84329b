/*
 * A picker of province, city and district read from the bundled "area" property list. Each wheel
 * is a scroll view of labels, one row per name, over a grey band that marks the centred row.
 * m_selected holds the chosen row of each wheel, and titles derives a wheel's names from the rows
 * chosen to its left, so a change on one wheel resets and reloads the wheels to its right. A drag
 * or selectRow ends in settle, which snaps the wheel to the nearest row and reports the shown
 * names through the callback. Pickers are made through create, because build needs
 * shared_from_this.
 */
#include "app/commerce/LMAreaPickerView.h"

#include <algorithm>
#include <cmath>

#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Label.h"

namespace {

// Province records list their cities under "cities"; city records list their districts under
// "areas" as plain strings.
const core::Json& cities(const core::Json& province) { return core::asArray(core::at(province, "cities")); }
const core::Json& districts(const core::Json& city) { return core::asArray(core::at(city, "areas")); }

} // namespace

std::shared_ptr<LMAreaPickerView> LMAreaPickerView::create(const ui::Rect& frame, ValueChanged changed)
{
    // build runs only once the shared_ptr exists, because it takes shared_from_this for the wheel
    // delegates.
    auto picker = std::shared_ptr<LMAreaPickerView>(new LMAreaPickerView(frame, std::move(changed)));
    picker->build();
    return picker;
}

LMAreaPickerView::LMAreaPickerView(const ui::Rect& frame, ValueChanged changed)
    : ui::View(frame)
    , m_changed(std::move(changed))
{
    auto areas = core::Bundle::main().propertyList("area");
    // A missing or non-array list leaves the picker with no provinces, and every wheel is then
    // empty.
    m_areas = areas && areas->is_array() ? std::move(*areas) : core::Json::array();
}

void LMAreaPickerView::build()
{
    setBackgroundColor(ui::Color::white());
    m_band = std::make_shared<ui::View>();
    m_band->setBackgroundColor(WColorWithGray(242));
    // The band sits below the clear wheels and must not take their touches.
    m_band->setUserInteractionEnabled(false);
    addSubview(m_band);
    auto self = std::static_pointer_cast<LMAreaPickerView>(shared_from_this());
    for (int i = 0; i < kWheels; ++i) {
        auto wheel = std::make_shared<ui::ScrollView>();
        wheel->setShowsVerticalScrollIndicator(false);
        wheel->setClipsToBounds(true);
        wheel->setAlwaysBounceVertical(true);
        wheel->setBackgroundColor(ui::Color::clear());
        // A weak delegate, so the wheels do not keep the picker alive.
        wheel->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
        m_wheels[size_t(i)] = wheel;
        addSubview(wheel);
    }
    // Lays out at once, so the wheels have frames and rows when create returns.
    setNeedsLayout();
    layoutIfNeeded();
}

std::vector<std::string> LMAreaPickerView::titles(int wheel) const
{
    LM_ASSERT_MAIN();
    std::vector<std::string> out;
    // For example, m_selected {2, 1, 0} lists the cities of the third province and the districts
    // of that province's second city.
    const core::Json& province = core::at(m_areas, size_t(m_selected[0]));
    const core::Json& city = core::at(cities(province), size_t(m_selected[1]));
    switch (wheel) {
    case 0:
        for (const auto& p : m_areas)
            out.push_back(core::asText(core::at(p, "state")));
        break;
    case 1:
        for (const auto& c : cities(province))
            out.push_back(core::asText(core::at(c, "city")));
        break;
    default:
        for (const auto& d : districts(city))
            out.push_back(core::asText(d));
        break;
    }
    return out;
}

// Pads the top and bottom so the first and last rows can reach the centre. A 216-high picker with
// 36-high rows gets 90, and row r is centred at offset r*36 - 90, where the band lies.
double LMAreaPickerView::rowInset() const { return std::max(0.0, (bounds().height() - m_rowHeight) / 2); }

void LMAreaPickerView::setRowHeight(double height)
{
    LM_ASSERT_MAIN();
    // At least 1, because settle divides by it.
    m_rowHeight = std::max(1.0, height);
    // Forgetting the laid-out size makes the next layout rebuild the wheels even at an unchanged
    // size.
    m_laidOut.reset();
    setNeedsLayout();
    layoutIfNeeded();
}

void LMAreaPickerView::setTextAttributes(const ui::Color& color, const ui::Font& font)
{
    LM_ASSERT_MAIN();
    m_textColor = color;
    m_font = font;
    // Rebuilds every wheel so the existing labels take the new colour and font.
    for (int i = 0; i < kWheels; ++i)
        reloadWheel(i);
}

void LMAreaPickerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    // Only a new size rebuilds the wheels: a layout pass during a drag must not move them.
    if (m_laidOut && b.size == *m_laidOut)
        return;
    m_laidOut = b.size;
    // Each wheel gets an equal share of the width.
    const double width = b.width() / kWheels;
    for (int i = 0; i < kWheels; ++i)
        m_wheels[size_t(i)]->setFrame({i * width, 0, width, b.height()});
    m_band->setFrame({0, rowInset(), b.width(), m_rowHeight});
    for (int i = 0; i < kWheels; ++i)
        reloadWheel(i);
}

void LMAreaPickerView::reloadWheel(int index)
{
    auto& wheel = *m_wheels[size_t(index)];
    // Iterates a copy because removal changes the subview list; only labels are removed, so the
    // scroll view's own subviews stay.
    for (auto& row : std::vector(wheel.subviews()))
        if (std::dynamic_pointer_cast<ui::Label>(row))
            row->removeFromSuperview();
    const auto names = titles(index);
    const double width = wheel.bounds().width();
    for (size_t r = 0; r < names.size(); ++r) {
        auto label = std::make_shared<ui::Label>(ui::Rect{4, double(r) * m_rowHeight, std::max(0.0, width - 8), m_rowHeight});
        label->setText(names[r]);
        label->setFont(m_font);
        label->setTextColor(m_textColor);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        wheel.addSubview(label);
    }
    const double inset = rowInset();
    wheel.setContentInset({inset, 0, inset, 0});
    wheel.setContentSize({width, double(names.size()) * m_rowHeight});
    // Centres the selected row over the band, as in rowInset's example.
    wheel.setContentOffset({0, m_selected[size_t(index)] * m_rowHeight - inset});
}

void LMAreaPickerView::selectRow(int wheel, int row)
{
    LM_ASSERT_MAIN();
    // The row is not checked here: settle clamps it to the wheel's rows.
    if (wheel < 0 || wheel >= kWheels)
        return;
    auto& scroll = *m_wheels[size_t(wheel)];
    scroll.setContentOffset({0, row * m_rowHeight - rowInset()});
    settle(scroll);
}

void LMAreaPickerView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    LM_ASSERT_MAIN();
    // When the wheel is still decelerating, settling waits for scrollViewDidEndDecelerating.
    if (!willDecelerate)
        settle(scrollView);
}

void LMAreaPickerView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) { settle(scrollView); }

void LMAreaPickerView::settle(ui::ScrollView& scrollView)
{
    int index = 0;
    // Finds which wheel scrolled; an unknown scroll view is ignored.
    while (index < kWheels && m_wheels[size_t(index)].get() != &scrollView)
        ++index;
    if (index == kWheels)
        return;
    const int count = int(titles(index).size());
    // With an offset of 50, an inset of 90 and a height of 36, (50+90)/36 = 3.9 rounds to row 4,
    // then is clamped to the last row if the wheel has fewer.
    const int row = count == 0 ? 0 : std::clamp(int(std::lround((scrollView.contentOffset().y + rowInset()) / m_rowHeight)), 0, count - 1);
    m_selected[size_t(index)] = row;
    // A new province or city starts the wheels to its right at their first row.
    for (int right = index + 1; right < kWheels; ++right)
        m_selected[size_t(right)] = 0;
    // Reloading from this wheel also snaps its own offset onto the chosen row.
    for (int i = index; i < kWheels; ++i)
        reloadWheel(i);
    if (m_changed) {
        const auto names = shownNames();
        m_changed(names[0], names[1], names[2]);
    }
}

std::array<std::string, LMAreaPickerView::kWheels> LMAreaPickerView::shownNames() const
{
    LM_ASSERT_MAIN();
    std::array<std::string, kWheels> names;
    for (int wheel = 0; wheel < kWheels; ++wheel) {
        const auto offered = titles(wheel);
        const size_t row = size_t(m_selected[size_t(wheel)]);
        // A wheel with no rows gives an empty name.
        names[size_t(wheel)] = row < offered.size() ? offered[row] : std::string();
    }
    return names;
}

bool LMAreaPickerView::showRegion(const std::array<std::string, kWheels>& names)
{
    LM_ASSERT_MAIN();
    // Starts from the first rows, so each wheel's titles are read under the matches already found.
    m_selected = {};
    int found = 0;
    for (; found < kWheels; ++found) {
        const auto offered = titles(found);
        const auto at = std::find(offered.begin(), offered.end(), names[size_t(found)]);
        // The first name not found stops the search, and that wheel and those after it stay at row
        // 0.
        if (at == offered.end())
            break;
        m_selected[size_t(found)] = int(at - offered.begin());
    }
    for (int i = 0; i < kWheels; ++i)
        reloadWheel(i);
    // True only when all names matched; the wheels show the matched part either way.
    return found == kWheels;
}
