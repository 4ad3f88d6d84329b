#pragma once

#include <string>

#include "platform/ui/View.h"

namespace ui {

// A view a collection view shows and takes back for reuse: cells and supplementary views
// (section headers). Made by the maker registered for its reuse identifier.
// Main thread only.
class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(const Rect& frame = {}) : View(frame) {}

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called when the collection view hands the view out again; subclasses clear their data
    // and call the base.
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string m_reuseIdentifier;
};

} // namespace ui
