/*
 * Computes frames for a vertical flow. Each section gets an optional full-width header, then rows
 * of items packed left to right inside the section insets, then an optional footer. prepareLayout
 * reads counts from the collection view and reads sizes and spacings from its delegate, using the
 * layout's own values when there is no delegate. It caches the frames in m_sections, and the
 * attribute queries only read that cache.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/ui/CollectionView.h"

namespace ui {

namespace {
constexpr double kFitSlack = 1e-9; // rounding must not push the last item of a full row out
}

void CollectionViewFlowLayout::invalidateLayout()
{
    LM_ASSERT_MAIN();
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const
{
    LM_ASSERT_MAIN();
    // Only a width change reflows the rows; scrolling changes only the origin.
    return m_collectionView && newBounds.width() != m_collectionView->bounds().width();
}

void CollectionViewFlowLayout::prepareLayout()
{
    LM_ASSERT_MAIN();
    m_valid = true;
    m_sections.clear();
    m_contentSize = {};
    CollectionView* cv = m_collectionView;
    if (!cv)
        return;
    auto d = cv->collectionDelegate();
    const double width = cv->bounds().width();
    const int sections = cv->numberOfSections();
    double y = 0;
    for (int s = 0; s < sections; ++s) {
        SectionLayout sec;
        const Size header = d ? d->referenceSizeForHeaderInSection(*cv, *this, s) : m_headerSize;
        if (header.height > 0) {
            sec.header = Rect{0, y, width, header.height};
            y += header.height;
        }
        const EdgeInsets in = d ? d->insetForSectionAtIndex(*cv, *this, s) : m_sectionInset;
        const double lineSpacing = d ? d->minimumLineSpacingForSectionAtIndex(*cv, *this, s) : m_lineSpacing;
        const double inter = d ? d->minimumInteritemSpacingForSectionAtIndex(*cv, *this, s) : m_interitemSpacing;
        // Clamped so insets wider than the view give 0 rather than a negative width.
        const double available = std::max(0.0, width - in.left - in.right);
        const int n = cv->numberOfItemsInSection(s);
        std::vector<Size> sizes(size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i)
            sizes[size_t(i)] = d ? d->sizeForItemAtIndexPath(*cv, *this, IndexPath::forItem(i, s)) : m_itemSize;

        y += in.top;
        sec.items.resize(sizes.size());
        double fullGap = -1; // the gap of the last full row with more than one item
        for (int i = 0; i < n;) {
            int j = i + 1;
            double widths = sizes[size_t(i)].width;
            // Packs greedily: item j joins the row while the widths plus the inter spacing still
            // fit. A row always takes at least one item, even one wider than available. Example:
            // with available 300, items 90 wide and inter 10, three items take 290, and a fourth
            // would need 390.
            while (j < n && widths + (j - i) * inter + sizes[size_t(j)].width <= available + kFitSlack)
                widths += sizes[size_t(j++)].width;
            const int k = j - i;
            const bool lastRow = j == n;
            double gap = inter;
            // A full row of several items spreads its slack into equal gaps: (300-270)/2 = 15, so
            // the last item ends at the right inset. The last row reuses that gap when it fits, so
            // its items line up with the columns above. Otherwise it uses inter.
            if (!lastRow && k > 1)
                gap = fullGap = (available - widths) / (k - 1);
            else if (lastRow && fullGap >= 0 && widths + fullGap * (k - 1) <= available + kFitSlack)
                gap = fullGap;
            double rowHeight = 0;
            for (int m = i; m < j; ++m)
                rowHeight = std::max(rowHeight, sizes[size_t(m)].height);
            double x = in.left;
            for (int m = i; m < j; ++m) {
                const Size sz = sizes[size_t(m)];
                // Items shorter than the row are centered vertically in it.
                sec.items[size_t(m)] = {x, y + (rowHeight - sz.height) / 2, sz.width, sz.height};
                x += sz.width + gap;
            }
            y += rowHeight + (lastRow ? 0 : lineSpacing);
            i = j;
        }
        y += in.bottom;
        const Size footer = d ? d->referenceSizeForFooterInSection(*cv, *this, s) : m_footerSize;
        if (footer.height > 0) {
            sec.footer = Rect{0, y, width, footer.height};
            y += footer.height;
        }
        m_sections.push_back(std::move(sec));
    }
    m_contentSize = {width, y};
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const
{
    LM_ASSERT_MAIN();
    std::vector<CollectionViewLayoutAttributes> out;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const SectionLayout& sec = m_sections[size_t(s)];
        if (sec.header && sec.header->intersects(rect))
            out.push_back({{s, 0}, *sec.header, kCollectionElementKindSectionHeader});
        for (int i = 0; i < int(sec.items.size()); ++i)
            if (sec.items[size_t(i)].intersects(rect))
                out.push_back({IndexPath::forItem(i, s), sec.items[size_t(i)], {}});
        if (sec.footer && sec.footer->intersects(rect))
            out.push_back({{s, 0}, *sec.footer, kCollectionElementKindSectionFooter});
    }
    return out;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& ip) const
{
    LM_ASSERT_MAIN();
    if (ip.section < 0 || ip.section >= int(m_sections.size()))
        return std::nullopt;
    const auto& items = m_sections[size_t(ip.section)].items;
    if (ip.item() < 0 || ip.item() >= int(items.size()))
        return std::nullopt;
    return CollectionViewLayoutAttributes{ip, items[size_t(ip.item())], {}};
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& ip) const
{
    LM_ASSERT_MAIN();
    if (ip.section < 0 || ip.section >= int(m_sections.size()))
        return std::nullopt;
    const SectionLayout& sec = m_sections[size_t(ip.section)];
    // An unknown kind, or a section without that header or footer, gives nullopt.
    const auto& frame = kind == kCollectionElementKindSectionHeader ? sec.header
                        : kind == kCollectionElementKindSectionFooter ? sec.footer
                                                                       : std::optional<Rect>();
    if (!frame)
        return std::nullopt;
    return CollectionViewLayoutAttributes{{ip.section, 0}, *frame, kind};
}

} // namespace ui
