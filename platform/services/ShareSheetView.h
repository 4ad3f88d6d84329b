#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/services/ShareAggregator.h"
#include "platform/ui/View.h"

namespace services {

// The aggregator's share sheet: a dimmed overlay over its whole frame with a panel at the bottom
// holding one button per platform (four to a row, in the given order) and a cancel button. A tap on
// a platform closes the sheet and then reports the platform; cancel or a tap on the dimmed part
// closes it and reports nothing.
//   auto sheet = std::make_shared<ShareSheetView>(window->bounds(), platforms, [](SharePlatform p) { ... });
//   window->addSubview(sheet);
// Main thread only.
class ShareSheetView : public ui::View {
public:
    using Pick = std::function<void(SharePlatform)>;

    ShareSheetView(const ui::Rect& frame, std::vector<SharePlatform> platforms, Pick pick);

    const std::vector<SharePlatform>& platforms() const { return m_platforms; }
    // In sheet order.
    const std::vector<std::shared_ptr<ui::Button>>& platformButtons() const { return m_buttons; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancel; }
    const std::shared_ptr<ui::View>& panel() const { return m_panel; }

    void dismiss() { removeFromSuperview(); }

    static constexpr int kColumns = 4;
    static constexpr double kCellHeight = 90;
    static constexpr double kCancelHeight = 50;

private:
    std::vector<SharePlatform> m_platforms;
    Pick m_pick;
    std::shared_ptr<ui::Button> m_dimming;
    std::shared_ptr<ui::View> m_panel;
    std::vector<std::shared_ptr<ui::Button>> m_buttons;
    std::shared_ptr<ui::Button> m_cancel;
};

} // namespace services
