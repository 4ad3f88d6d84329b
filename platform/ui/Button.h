#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"

namespace ui {

enum class ButtonType { Custom, System };

// A control showing a title and an image, each chosen per state (normal, highlighted,
// disabled, selected, selected+highlighted), over a background image for the state. A state
// without its own value falls back to selected (for selected+highlighted), then to normal.
//   auto b = Button::make(ButtonType::Custom);
//   b->setTitle("跳转播放", ControlState::Normal);  b->setTitleColor(Color::hex(0x09BC64), ControlState::Normal);
//   b->addAction(ControlEvent::TouchUpInside, [](Control&) { ... });
// Main thread only.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    void setTitle(const std::string& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setAttributedTitle(const AttributedString& title, unsigned state);
    void setTitleColor(const Color& color, unsigned state);
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::string currentTitle() const;
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    const EdgeInsets& contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& in) { m_contentInsets = in, setNeedsLayout(); }
    const EdgeInsets& titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& in) { m_titleInsets = in, setNeedsLayout(); }
    const EdgeInsets& imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& in) { m_imageInsets = in, setNeedsLayout(); }

    // Where the title and image go; subclasses move them.
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;
    Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(m_contentInsets); }

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({kUnlimited, kUnlimited}); }
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void stateDidChange() override;
    void tintColorDidChange() override;

private:
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& values, unsigned state);
    void updateContent();
    Size titleSize() const;
    Size imageSize() const;
    // The shared horizontal run of image then title inside the content rect.
    double runStart(const Rect& contentRect) const;

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, AttributedString> m_attributedTitles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
};

} // namespace ui
