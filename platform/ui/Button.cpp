/*
 * A control made of a label and an image view, with per-state maps for titles, attributed titles,
 * title colours, images and background images. Each map is read through lookup's fallback chain.
 * Every setter, every state change and every tint change goes through updateContent, which pushes
 * the resolved values into the two subviews and marks layout and display. layoutSubviews then
 * places the image and the title side by side in the content rect, and drawRect draws only the
 * background image.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

Button::Button(ButtonType type, const Rect& frame)
    : Control(frame), m_type(type), m_titleLabel(std::make_shared<Label>()), m_imageView(std::make_shared<ImageView>())
{
    m_titleLabel->setFont(Font::systemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_imageView->setContentMode(ContentMode::Center);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    // Runs once so a new button already shows its normal-state content.
    updateContent();
}

std::shared_ptr<Button> Button::make(ButtonType type)
{
    return std::make_shared<Button>(type);
}

namespace {
// A disabled button without images of its own for the state draws the normal ones faded, so it
// never looks like the enabled one.
double imageAlpha(const Control& button, const std::map<unsigned, std::shared_ptr<Image>>& images)
{
    // The fade checks only the exact state key, with no fallback: a Disabled|Selected button with
    // images only for Disabled still draws at 0.45.
    return !button.isEnabled() && !images.count(button.state()) ? 0.45 : 1;
}
} // namespace

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    // An exact match wins, then Selected alone for a combined selected state, then Normal. With
    // entries for Normal and Selected, Selected|Highlighted gives Selected, and Disabled gives
    // Normal.
    if (auto it = values.find(state); it != values.end())
        return &it->second;
    if ((state & ControlState::Selected) && state != ControlState::Selected)
        if (auto it = values.find(ControlState::Selected); it != values.end())
            return &it->second;
    if (auto it = values.find(ControlState::Normal); it != values.end())
        return &it->second;
    return nullptr;
}

void Button::setTitle(const std::string& title, unsigned state)
{
    LM_ASSERT_MAIN();
    m_titles[state] = title;
    updateContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    LM_ASSERT_MAIN();
    if (auto* t = lookup(m_titles, state))
        return *t;
    return std::nullopt;
}

void Button::setAttributedTitle(const AttributedString& title, unsigned state)
{
    LM_ASSERT_MAIN();
    m_attributedTitles[state] = title;
    updateContent();
}

void Button::setTitleColor(const Color& color, unsigned state)
{
    LM_ASSERT_MAIN();
    m_titleColors[state] = color;
    updateContent();
}

Color Button::titleColorForState(unsigned state) const
{
    LM_ASSERT_MAIN();
    if (auto* c = lookup(m_titleColors, state))
        return *c;
    // With no colour set, custom buttons use white. Other buttons check Disabled (gray) before
    // Highlighted (the tint at 0.2 alpha), so a disabled, highlighted button is gray.
    if (m_type == ButtonType::Custom)
        return Color::white();
    if (state & ControlState::Disabled)
        return Color::gray(0.56);
    return tintColor().withAlpha(state & ControlState::Highlighted ? 0.2 : 1);
}

void Button::tintColorDidChange()
{
    Control::tintColorDidChange();
    // Default title colours come from the tint, so the label must be refreshed.
    updateContent();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    LM_ASSERT_MAIN();
    m_images[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    LM_ASSERT_MAIN();
    auto* i = lookup(m_images, state);
    return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    LM_ASSERT_MAIN();
    m_backgroundImages[state] = std::move(image);
    updateContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    LM_ASSERT_MAIN();
    auto* i = lookup(m_backgroundImages, state);
    return i ? *i : nullptr;
}

std::string Button::currentTitle() const
{
    LM_ASSERT_MAIN();
    // An attributed title for the state takes precedence over a plain one, as in updateContent.
    if (auto* a = lookup(m_attributedTitles, state()))
        return a->string();
    return titleForState(state()).value_or("");
}

void Button::stateDidChange()
{
    updateContent();
}

void Button::updateContent()
{
    const unsigned s = state();
    if (auto* a = lookup(m_attributedTitles, s)) {
        m_titleLabel->setAttributedText(*a);
    } else {
        m_titleLabel->setText(titleForState(s).value_or(""));
        // The colour is only set for plain titles; an attributed title brings its own colours.
        m_titleLabel->setTextColor(titleColorForState(s));
    }
    m_imageView->setImage(imageForState(s));
    m_imageView->setAlpha(imageAlpha(*this, m_images));
    // The label hides when it ends up with no text, and the image view hides when no image
    // resolves.
    m_titleLabel->setHidden(m_titleLabel->text().empty());
    m_imageView->setHidden(!m_imageView->image());
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::titleSize() const
{
    return m_titleLabel->text().empty() ? Size{} : m_titleLabel->sizeThatFits({kUnlimited, kUnlimited});
}

Size Button::imageSize() const
{
    return m_imageView->image() ? m_imageView->image()->size() : Size{};
}

double Button::runStart(const Rect& content) const
{
    // Fill is placed like Left. Centred content of width 100 at x 10 with a total of 40 starts at
    // 10 + 30 = 40.
    const double total = imageSize().width + titleSize().width;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill:
        return content.minX();
    case ContentHorizontalAlignment::Right:
        return content.maxX() - total;
    case ContentHorizontalAlignment::Center:
        break;
    }
    return content.minX() + (content.width() - total) / 2;
}

namespace {
// Insets move a part: by half their difference when centred, else from the aligned edge.
Point insetShift(const EdgeInsets& in, ContentHorizontalAlignment h, ContentVerticalAlignment v)
{
    // Centred, left 10 and right 4 shift by 3; Right moves by -right; Left and Fill move by left.
    const double dx = h == ContentHorizontalAlignment::Center ? (in.left - in.right) / 2
                      : h == ContentHorizontalAlignment::Right ? -in.right
                                                               : in.left;
    const double dy = v == ContentVerticalAlignment::Center ? (in.top - in.bottom) / 2
                      : v == ContentVerticalAlignment::Bottom ? -in.bottom
                                                              : in.top;
    return {dx, dy};
}

double alignY(const Rect& content, double h, ContentVerticalAlignment v)
{
    switch (v) {
    case ContentVerticalAlignment::Top:
    case ContentVerticalAlignment::Fill:
        // Fill is placed like Top.
        return content.minY();
    case ContentVerticalAlignment::Bottom:
        return content.maxY() - h;
    case ContentVerticalAlignment::Center:
        break;
    }
    return content.midY() - h / 2;
}
} // namespace

Rect Button::imageRectForContentRect(const Rect& content) const
{
    LM_ASSERT_MAIN();
    const Size s = imageSize();
    const Point d = insetShift(m_imageInsets, contentHorizontalAlignment(), contentVerticalAlignment());
    // The image keeps its natural size at the start of the run.
    return {runStart(content) + d.x, alignY(content, s.height, contentVerticalAlignment()) + d.y, s.width, s.height};
}

Rect Button::titleRectForContentRect(const Rect& content) const
{
    LM_ASSERT_MAIN();
    const Size image = imageSize();
    Size s = titleSize();
    const double room = std::max(0.0, content.width() - image.width);
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill)
        s.width = room;
    // The title gets at most the width left beside the image; Fill stretches it to exactly that
    // width.
    s.width = std::min(s.width, room);
    s.height = std::min(s.height, std::max(content.height(), s.height));
    const Point d = insetShift(m_titleInsets, contentHorizontalAlignment(), contentVerticalAlignment());
    double x = runStart(content) + image.width;
    // Keeps the title from starting left of the content edge plus the image. With Right, content
    // 0–50, image 20 and title 60, runStart is -30, so x is -10, which is raised to 20, and the
    // width is cut to 30.
    x = std::max(x, content.minX() + image.width);
    return {x + d.x, alignY(content, s.height, contentVerticalAlignment()) + d.y, s.width, s.height};
}

void Button::layoutSubviews()
{
    Control::layoutSubviews();
    const Rect content = contentRectForBounds(bounds());
    m_imageView->setFrame(imageRectForContentRect(content));
    m_titleLabel->setFrame(titleRectForContentRect(content));
}

Size Button::sizeThatFits(Size) const
{
    LM_ASSERT_MAIN();
    const Size i = imageSize(), t = titleSize();
    // The proposed size is ignored. An image of 20×20, a title of 40×18 and insets of 5 on each
    // side give 70×30, grown to the background image if it is larger.
    Size s{i.width + t.width, std::max(i.height, t.height)};
    if (auto bg = currentBackgroundImage())
        s = {std::max(s.width, bg->size().width), std::max(s.height, bg->size().height)};
    return {s.width + m_contentInsets.left + m_contentInsets.right, s.height + m_contentInsets.top + m_contentInsets.bottom};
}

void Button::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    if (auto bg = currentBackgroundImage())
        bg->draw(ctx, rect, imageAlpha(*this, m_backgroundImages));
}

} // namespace ui
