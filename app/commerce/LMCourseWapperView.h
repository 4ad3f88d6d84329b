#pragma once

#include <cstdint>
#include <memory>

#include "app/commerce/LMOrderItemInfo.h"
#include "app/kit/WLabel.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

// What an order bought: a single course's image and title, or a package's title followed by
// one image-and-title band per course, and in the list card the price paid. In the detail style
// every band is a tap target that opens its course.
//   auto wapper = std::make_shared<LMCourseWapperView>();
//   wapper->setStyle(LMCourseWapperView::ListStyle);   // first: it decides insets and taps
//   wapper->setItemInfo(order->item);
//   wapper->setPayPrice(order->payPrice);
// The owner places it with constraints. Showing another item adds to what is shown: the owner
// clears the subviews first. Main thread only.
class LMCourseWapperView : public ui::View {
public:
    enum : uint64_t { ListStyle = 0, DetailStyle = 1 };

    // The transparent tap target over one course's band, carrying that course's id (0: none).
    class CourseBand : public ui::Control {
    public:
        int64_t courseId = 0;
    };

    const std::shared_ptr<WLabel>& packageLabel() const { return m_packageLabel; }
    const std::shared_ptr<WLabel>& priceLabel() const { return m_priceLabel; }
    const std::shared_ptr<LMOrderItemInfo>& itemInfo() const { return m_itemInfo; }
    double payPrice() const { return m_payPrice; }
    double rightOffset() const { return m_rightOffset; }
    void setRightOffset(double offset) { m_rightOffset = offset; }
    uint64_t style() const { return m_style; }

    // Style 0 keeps 82 points free at the right of the titles for the price; style 1 only 13.
    void setStyle(uint64_t style);
    void setItemInfo(std::shared_ptr<LMOrderItemInfo> itemInfo);
    void setPayPrice(double payPrice);
    // Opens the band's course; a band without a course id opens nothing.
    void gotoCourseDetail(const CourseBand& band);

private:
    std::shared_ptr<WLabel> titleLabel(const std::string& text);
    void addCourseBand(const std::shared_ptr<ui::View>& image, const std::string& courseId);

    std::shared_ptr<WLabel> m_packageLabel;
    std::shared_ptr<WLabel> m_priceLabel;
    std::shared_ptr<LMOrderItemInfo> m_itemInfo;
    double m_payPrice = 0;
    double m_rightOffset = 0;
    uint64_t m_style = ListStyle;
};
