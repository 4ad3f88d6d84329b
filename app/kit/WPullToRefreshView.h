#pragma once

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The header above a list that tells the user what pulling it down does, with an arrow that
// turns as the pull passes the threshold and a spinner while refreshing.
class WPullToRefreshView : public ui::View {
public:
    enum State : unsigned { Normal = 1, Pulling = 2, Loading = 4, Failed = 64 };

    explicit WPullToRefreshView(const ui::Rect& frame = {});

    unsigned state() const { return m_state; }
    void setState(unsigned state);
    const std::shared_ptr<ui::Label>& stateLabel() const { return m_stateLabel; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return m_iconView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> m_stateLabel;
    std::shared_ptr<ui::ImageView> m_iconView;
    unsigned m_state = 0;
};
