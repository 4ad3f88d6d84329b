#pragma once
#include <functional>
#include <memory>
#include "platform/ui/Button.h"

class WLabel;

// The resume bar: "上次观看到m:ss" with a "跳转播放" button. It fades away 10 s after it is made,
// or at once after a jump.
//   auto bar = LMPlayerHistoryView::create({0, top, 208, 34});
//   bar->setHistoryTime(stored);  bar->setGotoHistory([](double t) { seek(t); });
// Main thread only. The pending fade holds the bar until it has run.
class LMPlayerHistoryView : public ui::View {
public:
    // Makes the bar and schedules its fade-out.
    static std::shared_ptr<LMPlayerHistoryView> create(const ui::Rect& frame = {});
    explicit LMPlayerHistoryView(const ui::Rect& frame = {});

    double historyTime() const { return m_historyTime; }
    void setHistoryTime(double seconds);
    void setGotoHistory(std::function<void(double)> fn) { m_gotoHistory = std::move(fn); }

    const std::shared_ptr<WLabel>& label() const { return m_label; }
    const std::shared_ptr<ui::Button>& button() const { return m_button; }

    // Alpha to 0 in 0.4 s, then the bar leaves its parent.
    void fadeOut();

    ui::Size intrinsicContentSize() const override { return {208, 34}; }
    void layoutSubviews() override;

private:
    double m_historyTime = 0;
    std::function<void(double)> m_gotoHistory;
    std::shared_ptr<WLabel> m_label;
    std::shared_ptr<ui::Button> m_button;
};
