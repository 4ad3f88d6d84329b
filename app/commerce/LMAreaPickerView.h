#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

// The province, city and district picker: three wheels fed by the bundle's area list ("area"
// property list: provinces with their cities, each with its districts). It starts on the first
// province, its first city and that city's first district; whenever a wheel settles it snaps to
// the nearest row, resets the wheels to its right to their first rows, and reports the three
// names then selected. It does not report when it is made.
//   auto picker = LMAreaPickerView::create(frame, [](auto& province, auto& city, auto& district) { ... });
// Main thread only.
class LMAreaPickerView : public ui::View, public ui::ScrollViewDelegate {
public:
    using ValueChanged = std::function<void(const std::string& province, const std::string& city, const std::string& district)>;
    static constexpr int kWheels = 3;

    static std::shared_ptr<LMAreaPickerView> create(const ui::Rect& frame, ValueChanged changed);

    void setRowHeight(double height);
    void setTextAttributes(const ui::Color& color, const ui::Font& font);
    // Turns a wheel to a row and lets it settle there, as a finger would; out-of-range rows clamp.
    void selectRow(int wheel, int row);
    int selectedRow(int wheel) const { return m_selected[size_t(wheel)]; }
    // The names a wheel offers now.
    std::vector<std::string> titles(int wheel) const;
    // The province, city and district the wheels show now ("" where a wheel is empty).
    std::array<std::string, kWheels> shownNames() const;
    // Turns the wheels to a region by its names, as far down as the names are found (the rest
    // stay on their first rows), without reporting; whether all three were found.
    bool showRegion(const std::array<std::string, kWheels>& names);
    const std::shared_ptr<ui::ScrollView>& wheel(int wheel) const { return m_wheels[size_t(wheel)]; }

    void layoutSubviews() override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    LMAreaPickerView(const ui::Rect& frame, ValueChanged changed);
    void build();
    void reloadWheel(int wheel);
    void settle(ui::ScrollView& scrollView);
    double rowInset() const;

    core::Json m_areas;
    ValueChanged m_changed;
    std::array<std::shared_ptr<ui::ScrollView>, kWheels> m_wheels;
    std::array<int, kWheels> m_selected{};
    std::shared_ptr<ui::View> m_band;
    std::optional<ui::Size> m_laidOut;
    double m_rowHeight = 30;
    ui::Color m_textColor = ui::Color::black();
    ui::Font m_font = ui::Font::systemFont(14);
};
