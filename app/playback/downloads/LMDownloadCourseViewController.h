#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/kit/WListTableViewController.h"
#include "platform/core/Json.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Button.h"

// The download picker: the course detail's header rows, then under a tab strip the introduction
// or one schedule tab's lessons as download rows. The learner ticks lessons (or all of a tab);
// the button downloads them after a confirmation that names the cost on the current network,
// then opens the download centre on its downloading tab. A lesson already downloaded or
// downloading leads to the centre instead.
//   URLAction::openWithQuery("lm://download_course", {{"responseObject", detailReplyData}});
// While it is open the schedule models make download rows (LMDownloadSelectionMode); the mode
// ends however the picker is left. Main thread, except the batch add's calls into the download
// manager.
class LMDownloadCourseViewController : public WListTableViewController {
public:
    using Row = std::shared_ptr<LMDownloadCourseItem>;

    // The confirmation's text for the network status, the ticked lessons and their MB.
    static std::string alertContent(net::ReachabilityStatus status, size_t lessons, int totalSize);

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool autoGenerateBackBarButtonItem() const override { return true; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;


    void setupData();
    // Shows tab t: 0 the introduction, k >= 1 schedule tab k - 1. A tab change clears the ticks.
    void setSectionIndex(int index);
    void selectAll();
    // Confirms by the network status, then downloads.
    void downloadClick();
    // Adds the ticked lessons to the download manager off the main thread, then opens the centre.
    void download();

    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    std::shared_ptr<WTableViewCellItem> objectForTableviewSectionHeader(ui::TableView& tableView, int section) override;

    void dismiss() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

private:
    void setTotalSize(int size);
    void untickAll();
    void openDownloadCenter(int status, bool showHint);
    // The download rows of the tab shown.
    std::vector<Row> downloadRows() const;

    bool m_scrolledFlag = false;
    bool m_dataShown = false;
    core::Json m_responseObject;
    std::shared_ptr<LMCourseDetailModel> m_detailModel;
    std::shared_ptr<WTableSection> m_courseInfos = WTableSection::make();
    int m_sectionIndex = 0;
    std::vector<Row> m_selectedItems;
    int m_totalSize = 0;
    std::shared_ptr<LMCourseDetailSectionHeaderItem> m_sectionHeaderItem;
    std::shared_ptr<ui::Button> m_selectAllButton;
    std::shared_ptr<ui::Button> m_downloadButton;
    std::shared_ptr<ui::View> m_buttonLine;
};
