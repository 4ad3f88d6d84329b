/*
 * Holds a tab's title, images, per-state title attributes and backgrounds, badge and enabled flag.
 * Every setter here fires the single change handler, which the bar showing the item installs so
 * that it can refresh.
 */
#include "platform/ui/TabBarItem.h"
#include "platform/core/Assert.h"

namespace ui {

TabBarItem::TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
    : m_title(std::move(title)), m_image(std::move(image)), m_selectedImage(std::move(selectedImage))
{
}

void TabBarItem::setTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title = title;
    changed();
}

void TabBarItem::setImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_image = std::move(image);
    changed();
}

void TabBarItem::setSelectedImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_selectedImage = std::move(image);
    changed();
}

void TabBarItem::setTitleTextAttributes(const TextAttributes& attributes, unsigned state)
{
    LM_ASSERT_MAIN();
    // Replaces the whole entry for the state; a field left empty in it falls back to Normal when
    // read.
    m_attributes[state] = attributes;
    changed();
}

TextAttributes TabBarItem::titleTextAttributes(unsigned state) const
{
    LM_ASSERT_MAIN();
    TextAttributes out;
    // Fills only the fields that are still unset, so the earlier merge wins.
    auto merge = [&](unsigned s) {
        auto it = m_attributes.find(s);
        if (it == m_attributes.end())
            return;
        if (!out.foregroundColor)
            out.foregroundColor = it->second.foregroundColor;
        if (!out.font)
            out.font = it->second.font;
    };
    // Suppose Selected has only a colour and Normal has only a font; then asking for Selected
    // yields the Selected colour and the Normal font. A field set in neither stays empty, and the
    // button's defaults apply.
    merge(state);
    merge(ControlState::Normal);
    return out;
}

void TabBarItem::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    LM_ASSERT_MAIN();
    m_backgrounds[state] = std::move(image);
    changed();
}

std::shared_ptr<Image> TabBarItem::backgroundImage(unsigned state) const
{
    LM_ASSERT_MAIN();
    auto it = m_backgrounds.find(state);
    // A missing or null entry for the state falls back to Normal's entry, and to null if Normal
    // has none.
    if (it == m_backgrounds.end() || !it->second)
        it = m_backgrounds.find(ControlState::Normal);
    return it == m_backgrounds.end() ? nullptr : it->second;
}

void TabBarItem::setTitlePositionAdjustment(const Offset& offset)
{
    LM_ASSERT_MAIN();
    m_titleOffset = offset;
    changed();
}

void TabBarItem::setBadgeValue(const std::string& badge)
{
    LM_ASSERT_MAIN();
    m_badge = badge;
    changed();
}

void TabBarItem::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    m_enabled = enabled;
    changed();
}

void TabBarItem::changed()
{
    // Until a bar installs a handler, changes are silent.
    if (m_changed)
        m_changed();
}

} // namespace ui
