/*
 * Declares the footer's states as single-bit values. setState compares them for exact equality, so
 * a combination of states counts as an unknown value.
 */
#pragma once

#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

// The footer under a list's content that tells the user what pulling up does.
class WTableLoadMoreView : public ui::View {
public:
    enum State : unsigned { Normal = 1, Pulling = 8, Loading = 16, NoMore = 32, Failed = 64 };

    explicit WTableLoadMoreView(const ui::Rect& frame = {});

    unsigned state() const { return m_state; }
    void setState(unsigned state);
    const std::shared_ptr<ui::Label>& stateLabel() const { return m_stateLabel; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return m_indicatorView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_stateLabel;
    std::shared_ptr<ui::ActivityIndicatorView> m_indicatorView;
    // 0 is none of the states, so the constructor's setState(Normal) is never skipped as a repeat.
    unsigned m_state = 0;
};
