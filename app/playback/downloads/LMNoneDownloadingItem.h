#pragma once

#include <functional>
#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// Stands in for an empty downloading tab and leads to the learner's courses: the centre closes
// (dismiss) and the root shows the my-courses tab.
class LMNoneDownloadingItem : public WTableViewCellItem {
public:
    std::function<void()> dismiss;

    std::string cellClass() const override { return "LMNoneDownloadingCell"; }
    // The screen below the bars and the tab strip.
    double heightForTableView(ui::TableView&) override;
};

class LMNoneDownloadingCell : public WTableViewCell {
public:
    LMNoneDownloadingCell();

    const std::shared_ptr<ui::ImageView>& imageView() const { return m_image; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return m_label; }
    const std::shared_ptr<ui::Button>& button() const { return m_button; }

    void gotoMyCourse();
    void layoutSubviews() override;
    void setSelected(bool, bool = false) override {}
    void setHighlighted(bool, bool = false) override {}

private:
    std::shared_ptr<ui::ImageView> m_image;
    std::shared_ptr<ui::Label> m_label;
    std::shared_ptr<ui::Button> m_button;
};
