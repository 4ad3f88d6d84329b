#pragma once

#include "platform/ui/Button.h"

// A button with its image above its title: the image at the top, the title fitted and resting
// on the bottom, both centred across.
class LMCourseDetailShareButton : public ui::Button {
public:
    void layoutSubviews() override;
    ui::Size sizeThatFits(ui::Size size) const override;

private:
    ui::Size imageSize() const;
    ui::Size titleSize() const;
};
