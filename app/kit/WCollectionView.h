#pragma once

#include <functional>
#include <memory>

#include "platform/ui/CollectionView.h"

// A collection view that can show an empty page: the one set, else the one emptyViewBlock makes
// the first time it is shown. Main thread only.
class WCollectionView : public ui::CollectionView {
public:
    using EmptyViewBlock = std::function<std::shared_ptr<ui::View>(WCollectionView&)>;
    using ui::CollectionView::CollectionView;

    const EmptyViewBlock& emptyViewBlock() const { return m_emptyViewBlock; }
    void setEmptyViewBlock(EmptyViewBlock block) { m_emptyViewBlock = std::move(block); }
    const std::shared_ptr<ui::View>& emptyView() const { return m_emptyView; }
    void setEmptyView(std::shared_ptr<ui::View> view) { m_emptyView = std::move(view); }

    // The empty page over the collection's bounds.
    void showEmptyView();
    void hideEmptyView();

private:
    EmptyViewBlock m_emptyViewBlock;
    std::shared_ptr<ui::View> m_emptyView;
};
