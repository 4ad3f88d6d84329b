#pragma once

#include <memory>
#include <vector>

#include "app/kit/WTableViewCellItem.h"

// One section of a list screen: its rows, and the rows shown as its header and footer.
// Screens may keep a section and change its rows, then reload the table.
struct WTableSection {
    std::vector<std::shared_ptr<WTableViewCellItem>> items;
    std::shared_ptr<WTableViewCellItem> sectionHeaderItem;
    std::shared_ptr<WTableViewCellItem> sectionFooterItem;

    static std::shared_ptr<WTableSection> make(std::vector<std::shared_ptr<WTableViewCellItem>> items = {},
                                               std::shared_ptr<WTableViewCellItem> header = nullptr,
                                               std::shared_ptr<WTableViewCellItem> footer = nullptr)
    {
        return std::make_shared<WTableSection>(WTableSection{std::move(items), std::move(header), std::move(footer)});
    }
};
