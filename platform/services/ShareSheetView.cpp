#include "platform/services/ShareSheetView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace services {

namespace {

ui::Color brandColor(SharePlatform p)
{
    switch (p) {
    case SharePlatform::SinaWeibo: return ui::Color::hex(0xE6162D);
    case SharePlatform::QQ: return ui::Color::hex(0x12B7F5);
    case SharePlatform::QZone: return ui::Color::hex(0xFECE00);
    case SharePlatform::WeChatSession: return ui::Color::hex(0x09BB07);
    case SharePlatform::WeChatTimeline: return ui::Color::hex(0x4CAF50);
    case SharePlatform::ZamraSession: return ui::Color::hex(0x6A5ACD);
    case SharePlatform::ZamraCircle: return ui::Color::hex(0x8A7FE0);
    }
    return ui::Color::darkGray();
}

std::shared_ptr<ui::Button> makeButton(const std::string& title, const ui::Rect& frame, const ui::Color& background,
                                       const ui::Color& titleColor)
{
    auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    b->setTitle(title, ui::ControlState::Normal);
    b->setTitleColor(titleColor, ui::ControlState::Normal);
    b->titleLabel()->setFont(ui::Font::systemFont(12));
    b->setBackgroundColor(background);
    return b;
}

} // namespace

ShareSheetView::ShareSheetView(const ui::Rect& frame, std::vector<SharePlatform> platforms, Pick pick)
    : ui::View(frame), m_platforms(std::move(platforms)), m_pick(std::move(pick))
{
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    const double width = frame.size.width;
    const double height = frame.size.height;

    // The buttons live inside the sheet, so it exists whenever one is tapped; each action holds it
    // while it closes the sheet, which may drop the last outside reference.
    auto close = [this](ui::Control&) {
        auto self = selfPtr();
        dismiss();
    };

    m_dimming = makeButton("", {0, 0, width, height}, ui::Color::black().withAlpha(0.4), ui::Color::white());
    m_dimming->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_dimming->addAction(ui::ControlEvent::TouchUpInside, close);
    addSubview(m_dimming);

    const size_t rows = (m_platforms.size() + kColumns - 1) / kColumns;
    const double panelHeight = 16 + double(rows) * kCellHeight + kCancelHeight;
    m_panel = std::make_shared<ui::View>(ui::Rect{0, height - panelHeight, width, panelHeight});
    m_panel->setBackgroundColor(ui::Color::hex(0xF2F2F2));
    m_panel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    addSubview(m_panel);

    const double cell = width / kColumns;
    for (size_t i = 0; i < m_platforms.size(); ++i) {
        const SharePlatform p = m_platforms[i];
        const ui::Rect r{double(i % kColumns) * cell + 6, 16 + double(i / kColumns) * kCellHeight, cell - 12, kCellHeight - 16};
        auto b = makeButton(displayName(p), r, brandColor(p), ui::Color::white());
        b->setTag(int(i));
        b->addAction(ui::ControlEvent::TouchUpInside, [this, p](ui::Control&) {
            // Closing first: the share may open another screen over this one.
            auto self = selfPtr();
            auto pick = m_pick;
            dismiss();
            if (pick)
                pick(p);
        });
        m_panel->addSubview(b);
        m_buttons.push_back(std::move(b));
    }

    m_cancel = makeButton("取消", {0, panelHeight - kCancelHeight, width, kCancelHeight}, ui::Color::white(),
                          ui::Color::hex(0x333333));
    m_cancel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    m_cancel->addAction(ui::ControlEvent::TouchUpInside, close);
    m_panel->addSubview(m_cancel);
}

} // namespace services
