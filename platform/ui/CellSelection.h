#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace ui {

// What table and collection cells share: a background view at the back, a selected-background
// view just above it (under everything else), and the selected and highlighted states, either of
// which lights the cell by showing the selected background. The cell owns one and forwards to it.
// Main thread only.
class CellSelection {
public:
    explicit CellSelection(View& cell) : m_cell(cell) {}
    CellSelection(const CellSelection&) = delete;
    CellSelection& operator=(const CellSelection&) = delete;

    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    // Takes no touches.
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    // Both answer whether the state changed.
    bool setSelected(bool selected);
    bool setHighlighted(bool highlighted);
    bool isLit() const { return m_selected || m_highlighted; }
    // Shows the selected background, when there is one, only while lit.
    void show(bool lit);
    // Not selected, not highlighted, the selected background hidden.
    void clear();
    // Both backgrounds fill the cell.
    void layout(const Rect& bounds);

private:
    View& m_cell;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace ui
