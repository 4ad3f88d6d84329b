#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace ui {

class CollectionView;

// The kinds of supplementary views a flow layout places.
inline const std::string kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline const std::string kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

// Where one cell or supplementary view goes.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    Rect frame;
    std::string elementKind; // empty for a cell
};

// Places a collection's items in rows that fill its width, top to bottom (vertical
// scrolling), section after section: the header (its reference height, full width), the
// section inset, the items, the footer. A row takes items while they fit with the minimum
// spacing between them; a full row shares its spare width between its gaps, and a section's
// last row keeps the spacing of the full rows above it (so columns line up) or the minimum.
// Items are centred vertically in their row; rows are minimumLineSpacing apart. Sizes,
// insets and spacings come from the collection's delegate when it answers, else from here.
//   auto layout = std::make_shared<CollectionViewFlowLayout>();
//   layout->setItemSize({70, 110});  layout->setSectionInset({0, 10, 0, 10});
// Main thread only; owned by its collection view, which it borrows while laying out.
class CollectionViewFlowLayout {
public:
    virtual ~CollectionViewFlowLayout() = default;

    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size) { m_itemSize = size, invalidateLayout(); }
    double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double spacing) { m_lineSpacing = spacing, invalidateLayout(); }
    double minimumInteritemSpacing() const { return m_interitemSpacing; }
    void setMinimumInteritemSpacing(double spacing) { m_interitemSpacing = spacing, invalidateLayout(); }
    const EdgeInsets& sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& inset) { m_sectionInset = inset, invalidateLayout(); }
    Size headerReferenceSize() const { return m_headerSize; }
    void setHeaderReferenceSize(Size size) { m_headerSize = size, invalidateLayout(); }
    Size footerReferenceSize() const { return m_footerSize; }
    void setFooterReferenceSize(Size size) { m_footerSize = size, invalidateLayout(); }

    CollectionView* collectionView() const { return m_collectionView; }
    // Computes every frame now from the collection's counts and its delegate's sizes.
    virtual void prepareLayout();
    void invalidateLayout();
    bool isValid() const { return m_valid; }
    // The default redoes the layout when the width changes.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;

    Size collectionViewContentSize() const { return m_contentSize; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                            const IndexPath& indexPath) const;

private:
    friend class CollectionView;
    struct SectionLayout {
        std::optional<Rect> header, footer;
        std::vector<Rect> items;
    };

    Size m_itemSize{50, 50};
    double m_lineSpacing = 10;
    double m_interitemSpacing = 10;
    EdgeInsets m_sectionInset;
    Size m_headerSize;
    Size m_footerSize;

    CollectionView* m_collectionView = nullptr; // set and cleared by the owning view
    bool m_valid = false;
    std::vector<SectionLayout> m_sections;
    Size m_contentSize;
};

} // namespace ui
