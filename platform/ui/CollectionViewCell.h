#pragma once

#include <memory>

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
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown while highlighted or selected, when set.
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // Clears the highlighted and selected states.
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void updateSelectionLook();

    std::shared_ptr<View> m_contentView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace ui
