#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"

namespace ui {

enum class BarButtonItemStyle { Plain, Bordered, Done };

// A button of a navigation bar: a title, an image, or a view of the owner's (which then handles
// its own touches), and an action run when the bar's button is tapped.
//   item = std::make_shared<BarButtonItem>("完成", BarButtonItemStyle::Done, [](BarButtonItem&) { save(); });
//   controller->navigationItem()->setRightBarButtonItem(item);
// The bar that shows it rebuilds its button when it changes. Main thread only.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain, Action action = {});
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style = BarButtonItemStyle::Plain, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The width the bar gives it; 0: what its content needs.
    double width() const { return m_width; }
    void setWidth(double width);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setAction(Action action) { m_action = std::move(action); }
    // What a tap on its bar button does; nothing while disabled.
    void perform();

    // The bar showing the item listens here (one listener: the item is on one bar at a time).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<Image> m_image;
    std::shared_ptr<View> m_customView;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<Color> m_tintColor;
    bool m_enabled = true;
    double m_width = 0;
    int m_tag = 0;
    Action m_action;
    std::function<void()> m_changed;
};

} // namespace ui
