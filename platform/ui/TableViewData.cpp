/*
 * reloadData retires every cell and section view, clears the selection and rebuilds m_sections.
 * Each section stores its top, its header and footer heights, and running row tops measured from
 * the header's end. placeTableViews then places the table header and footer views and sets the
 * content size from this geometry. The section and row counts asked of the table come from this
 * stored geometry, not from the data source.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/ui/TableViewOffset.h"

// The data source's sections and rows, read once per reload into the table's geometry.

namespace ui {

void TableView::ensureData()
{
    // m_loading stops a reload from starting while computeGeometry is still asking the data source
    // and delegate.
    if (m_needsReload && !m_loading)
        reloadData();
}

void TableView::reloadData()
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    m_needsReload = false;
    hideDeleteConfirmation();
    retireAll();
    // Old selected paths may name other rows after the reload, so the selection is cleared.
    m_cells.selected.clear();
    computeGeometry();
    setNeedsLayout();
    keepOffsetWithinContent(*this);
}

double TableView::automaticHeight(int section, bool header)
{
    auto ds = dataSource();
    const std::string title =
        !ds ? std::string() : header ? ds->titleForHeaderInSection(*this, section) : ds->titleForFooterInSection(*this, section);
    // Grouped style always reserves the default height; plain style does so only for a section
    // with a title, otherwise 0.
    if (m_style == TableViewStyle::Grouped || !title.empty())
        return header ? m_sectionHeaderHeight : m_sectionFooterHeight;
    return 0;
}

void TableView::computeGeometry()
{
    auto keep = selfPtr();
    m_loading = true;
    auto ds = dataSource();
    auto d = tableDelegate();
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    std::vector<Section> sections(size_t(count), Section{});
    m_sectionsTop = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    double y = m_sectionsTop;
    for (int s = 0; s < count; ++s) {
        Section& sec = sections[size_t(s)];
        sec.top = y;
        // A negative height, including the -1 used when there is no delegate, means the default;
        // row heights are then clamped at 0.
        auto pick = [](double h, double fallback) { return h < 0 ? fallback : h; };
        sec.headerHeight = pick(d ? d->heightForHeaderInSection(*this, s) : -1, automaticHeight(s, true));
        // ds is not null here, because count is 0 without a data source.
        const int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        // There is one more entry than there are rows, and the last is the total. Rows of 44 and
        // 44 give {0, 44, 88}; an empty section gives {0}.
        sec.rowTops.resize(size_t(rows) + 1);
        double acc = 0;
        for (int r = 0; r < rows; ++r) {
            sec.rowTops[size_t(r)] = acc;
            acc += std::max(0.0, pick(d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1, m_rowHeight));
        }
        sec.rowTops[size_t(rows)] = acc;
        sec.footerHeight = pick(d ? d->heightForFooterInSection(*this, s) : -1, automaticHeight(s, false));
        y += sec.height();
    }
    // The new sections replace the old ones only after every callback has returned.
    m_sections = std::move(sections);
    m_loading = false;
    placeTableViews();
    setNeedsLayout();
}

void TableView::placeTableViews()
{
    const double width = bounds().width();
    double end = m_sections.empty() ? m_sectionsTop : m_sections.back().top + m_sections.back().height();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({0, 0, width, m_tableHeaderView->frame().height()});
    if (m_tableFooterView) {
        m_tableFooterView->setFrame({0, end, width, m_tableFooterView->frame().height()});
        end += m_tableFooterView->frame().height();
    }
    if (!(contentSize() == Size{width, end}))
        setContentSize({width, end});
}

bool TableView::isValid(const IndexPath& ip) const
{
    return ip.section >= 0 && ip.section < int(m_sections.size()) && ip.row >= 0 && ip.row < m_sections[size_t(ip.section)].rows();
}

int TableView::numberOfSections()
{
    LM_ASSERT_MAIN();
    ensureData();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    LM_ASSERT_MAIN();
    ensureData();
    return section >= 0 && section < int(m_sections.size()) ? m_sections[size_t(section)].rows() : 0;
}

} // namespace ui
