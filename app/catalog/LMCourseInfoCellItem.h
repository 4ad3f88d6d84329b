#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"

// One course of a catalogue reply and the card row that shows it: cover, title, time,
// category, sign-up count and price on a white card inset from the grey list.
//   auto cards = *WObject::arrayWithDicionaryArray<LMCourseInfoCellItem>(data["courseInfoList"]);
// Selecting a card logs its event and opens the course page (web courses) or the course detail.
class LMCourseInfoCellItem : public WTableViewCellItem {
public:
    int isBuy = 0;
    std::string categoryName;
    std::string courseId;
    std::string courseAppImage;
    std::string courseSalePrice;
    std::string courseTime;
    std::string courseTitle;
    std::string userNum;
    // "<userNum>人已报名", the number green and the rest grey; empty without a count.
    ui::AttributedString aStr;
    bool wapPage = false;

    // Whether the reply named a category: such cards are the featured ones.
    bool hasCategoryName() const { return m_hasCategoryName; }
    // "已添加" once the learner has the course, else the sale price; empty without a price.
    std::string priceText() const;
    // The course's page on the course site, under the site's own scheme.
    std::string coursePageURL() const;

    std::string cellClass() const override { return "LMCourseInfoCell"; }
    double heightForTableView(ui::TableView&) override { return 116; }
    void updateWithDictionary(const core::Json& dictionary) override;
    // Built on selection: logs the card's event once per call.
    std::optional<WURLAction> action() override;

protected:
    void mapFields(WMapper& m) override;

private:
    bool m_hasCategoryName = false;
};

class LMCourseInfoCell : public WTableViewCell {
public:
    LMCourseInfoCell();

    const std::shared_ptr<ui::ImageView>& courseImg() const { return m_courseImg; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<WLabel>& categoryLabel() const { return m_categoryLabel; }
    const std::shared_ptr<WLabel>& priceLabel() const { return m_priceLabel; }
    const std::shared_ptr<WLabel>& userNumLabel() const { return m_userNumLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_courseImg;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_timeLabel;
    std::shared_ptr<WLabel> m_categoryLabel;
    std::shared_ptr<WLabel> m_priceLabel;
    std::shared_ptr<WLabel> m_userNumLabel;
};
