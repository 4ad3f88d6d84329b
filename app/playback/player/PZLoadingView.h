#pragma once
#include <memory>
#include "platform/ui/ImageView.h"

// The older player's loading overlay: a dimmed background picture and a spinner that turns
// exactly while the overlay is shown. Main thread only.
class PZLoadingView : public ui::View {
public:
    explicit PZLoadingView(const ui::Rect& frame = {});

    void setHidden(bool hidden) override;
    const std::shared_ptr<ui::ImageView>& spinner() const { return m_spinner; }
    const std::shared_ptr<ui::ImageView>& bgView() const { return m_bgView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_spinner;
    std::shared_ptr<ui::ImageView> m_bgView;
};
