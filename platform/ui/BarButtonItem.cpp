#include "platform/ui/BarButtonItem.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : m_title(std::move(title)), m_style(style), m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : m_image(std::move(image)), m_style(style), m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : m_customView(std::move(customView)) {}

void BarButtonItem::setTitle(const std::string& title)
{
    m_title = title;
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    m_customView = std::move(view);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    changed();
}

void BarButtonItem::perform()
{
    if (!m_enabled || !m_action)
        return;
    // The action may drop the last outside reference to the item (its screen closes).
    auto keep = weak_from_this().lock();
    auto action = m_action;
    action(*this);
}

void BarButtonItem::changed()
{
    if (m_changed)
        m_changed();
}

} // namespace ui
