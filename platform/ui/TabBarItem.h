#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Forward.h"
#include "platform/ui/NavigationBar.h"

namespace ui {

// The horizontal and vertical shift of a tab's title from where the bar puts it.
struct Offset {
    double horizontal = 0, vertical = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

// One tab of a tab bar: a title and an image for the unselected and the selected state, the
// title's colour and font per state, a background per state, a title offset and a badge.
//   auto item = std::make_shared<TabBarItem>("发现课程", Image::named("ico_discover_normal"),
//                                            Image::named("ico_discover_current"));
//   item->setTitleTextAttributes({Color::white(), Font::systemFont(12)}, ControlState::Selected);
// The tab bar showing it redraws when it changes. Main thread only.
class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage = nullptr);

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    // Falls back to image when unset.
    std::shared_ptr<Image> selectedImage() const { return m_selectedImage ? m_selectedImage : m_image; }
    void setSelectedImage(std::shared_ptr<Image> image);
    // Per state: Normal or Selected. A state without its own falls back to Normal, then the default.
    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    TextAttributes titleTextAttributes(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> backgroundImage(unsigned state) const;
    const Offset& titlePositionAdjustment() const { return m_titleOffset; }
    void setTitlePositionAdjustment(const Offset& offset);
    const std::string& badgeValue() const { return m_badge; }
    void setBadgeValue(const std::string& badge);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The bar showing the item listens here (one listener: the item is on one bar at a time).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<Image> m_image, m_selectedImage;
    std::map<unsigned, TextAttributes> m_attributes;
    std::map<unsigned, std::shared_ptr<Image>> m_backgrounds;
    Offset m_titleOffset;
    std::string m_badge;
    bool m_enabled = true;
    int m_tag = 0;
    std::function<void()> m_changed;
};

} // namespace ui
