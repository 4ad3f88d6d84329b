#pragma once

#include <memory>

#include "platform/ui/CellSelection.h"
#include "platform/ui/CollectionReusableView.h"

namespace ui {

// One item of a collection: a content view the owner fills, optional background and
// selected-background views, and the highlighted and selected states the collection sets.
//   view->registerCell("Course", [](const std::string&) { return std::make_shared<CourseCell>(); });
// Main thread only.
class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const Rect& frame = {});

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    const std::shared_ptr<View>& backgroundView() const { return m_selection.backgroundView(); }
    void setBackgroundView(std::shared_ptr<View> view) { m_selection.setBackgroundView(std::move(view)); }
    // Shown while highlighted or selected, when set.
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selection.selectedBackgroundView(); }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selection.isSelected(); }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_selection.isHighlighted(); }
    virtual void setHighlighted(bool highlighted);

    // Clears the highlighted and selected states.
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<View> m_contentView;
    CellSelection m_selection{*this};
};

} // namespace ui
