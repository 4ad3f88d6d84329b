#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WObject.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"

class WLabel;

// The live host's answer of a list: carriers or regions.
class LMNetworkModel : public WObject {
public:
    int issucc = 0;
    std::vector<std::string> value;
    std::string reason;

protected:
    void mapFields(WMapper& m) override;
};

// The live host's answer of one text: a CDN view name.
class LMNetworkIPModel : public WObject {
public:
    int issucc = 0;
    std::string value;
    std::string reason;

protected:
    void mapFields(WMapper& m) override;
};

// The title row of a step; the open step's row flows into its options row.
class LMNetworkTitleCellItem : public WTableViewCellItem {
public:
    core::Observable<bool> selected{false};
    core::Observable<std::string> title{std::string()};
    // The option chosen in this step, "" when none.
    core::Observable<std::string> selectedBtn{std::string()};

    std::string cellClass() const override { return "LMNetworkTitleCell"; }
    double heightForTableView(ui::TableView&) override { return 56; }
};

class LMNetworkTitleCell : public WTableViewCell {
public:
    LMNetworkTitleCell();
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& choiceLabel() const { return m_choiceLabel; }
    const std::shared_ptr<ui::View>& bottomLine() const { return m_bottomLine; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_choiceLabel;
    std::shared_ptr<ui::View> m_bottomLine;
};

// One option of a step.
class NetworkBtn : public ui::Button {
public:
    NetworkBtn();
    void setSelected(bool selected) override;
};

// The options of a step, three to a line.
class LMNetworkBtnCellItem : public WTableViewCellItem {
public:
    core::Observable<std::vector<std::string>> btnTitles{std::vector<std::string>()};
    std::shared_ptr<LMNetworkTitleCellItem> titleItem;
    std::weak_ptr<NetworkBtn> selectedBtn;

    std::string cellClass() const override { return "LMNetworkBtnCell"; }
    double heightForTableView(ui::TableView&) override;
    // 48 for each whole three titles, 48 more when there is any title, and 20.
    static double heightForCount(size_t count);
};

class LMNetworkBtnCell : public WTableViewCell {
public:
    LMNetworkBtnCell();
    const std::vector<std::shared_ptr<NetworkBtn>>& buttons() const { return m_buttons; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void prepareForReuse() override;
    void layoutSubviews() override;
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}
    void btnSelect(NetworkBtn& button);

private:
    void makeButtons(const std::vector<std::string>& titles);
    void removeButtons();

    std::vector<std::shared_ptr<NetworkBtn>> m_buttons;
    std::shared_ptr<ui::View> m_bottomLine;
};
