/*
 * Holds one sample row's picture address and a weak link to the cell showing it, and names the
 * cell class and the fixed height the table uses.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/WTableViewCellItem.h"

class WImageViewCellSample;

// The kit's sample row: one picture by address, 120 points high.
class WImageViewCellItemSample : public WTableViewCellItem {
public:
    explicit WImageViewCellItemSample(std::string imageURL = {}) : m_imageURL(std::move(imageURL)) {}

    // Must match the name the cell class is registered under.
    std::string cellClass() const override { return "WImageViewCellSample"; }
    double heightForTableView(ui::TableView&) override { return 120; }
    bool autoSetValues() const override { return true; }

    const std::string& imageURL() const { return m_imageURL; }
    void setImageURL(std::string url) { m_imageURL = std::move(url); }
    std::shared_ptr<WImageViewCellSample> cell() const { return m_cell.lock(); }
    void setCell(const std::shared_ptr<WImageViewCellSample>& cell) { m_cell = cell; }

private:
    std::string m_imageURL;
    // Weak, so the item never keeps a cell alive; cell() is null once that cell is gone.
    std::weak_ptr<WImageViewCellSample> m_cell;
};
