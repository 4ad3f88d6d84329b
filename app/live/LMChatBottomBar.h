#pragma once

#include <memory>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

// The chat input field: 14 pt text 7 points in from each side, a thin grey rounded border and
// the Send return key.
class _LMChatTextField : public ui::TextField {
public:
    explicit _LMChatTextField(const ui::Rect& frame = {});

    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
    ui::Rect placeholderRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
};

// The chat input bar under the live discussion: allowed ("参与互动") or muted ("您已被禁言",
// the field disabled). The screen is the field's delegate and sends on Return.
//   bar->textField()->setDelegate(screen);  bar->forbidChat();
// Main thread only.
class LMChatBottomBar : public ui::View {
public:
    explicit LMChatBottomBar(const ui::Rect& frame = {});

    const std::shared_ptr<_LMChatTextField>& textField() const { return m_textField; }
    void forbidChat();
    void allowChat();

    void layoutSubviews() override;
    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::shared_ptr<_LMChatTextField> m_textField;
};
