/*
 * Each setter asserts the main thread, stores its value and then calls the single change handler,
 * so the bar that shows the item can rebuild its button. perform runs the action only while the
 * item is enabled and has one.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/core/Assert.h"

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
    LM_ASSERT_MAIN();
    m_title = title;
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_image = std::move(image);
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    m_customView = std::move(view);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    LM_ASSERT_MAIN();
    m_style = style;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color)
{
    LM_ASSERT_MAIN();
    m_tintColor = color;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    m_enabled = enabled;
    changed();
}

void BarButtonItem::setWidth(double width)
{
    LM_ASSERT_MAIN();
    m_width = width;
    changed();
}

void BarButtonItem::perform()
{
    LM_ASSERT_MAIN();
    if (!m_enabled || !m_action)
        return;
    // The action may drop the last outside reference to the item (its screen closes).
    auto keep = weak_from_this().lock();
    // A copy, so the action may call setAction on its own item without destroying the function
    // that is running.
    auto action = m_action;
    action(*this);
}

void BarButtonItem::changed()
{
    // With no bar listening, a change only updates the stored value.
    if (m_changed)
        m_changed();
}

} // namespace ui
