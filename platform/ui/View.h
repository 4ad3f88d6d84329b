#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Subscription.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

namespace ui {

namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
}

// Told around the layout pass of a view it owns: the view controller whose root view it is.
class ViewLayoutHooks {
public:
    virtual ~ViewLayoutHooks() = default;
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
};

// "No intrinsic size" along an axis.
inline constexpr double kNoIntrinsicMetric = -1;
// Below this alpha a view takes no touches and shows nothing.
inline constexpr double kMinimumVisibleAlpha = 0.01;

enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
struct LayoutAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute;
};

// A rectangle of the screen: geometry (frame, or bounds + center + transform), appearance,
// subviews in z-order, layout, drawing, hit testing and the responder chain.
//   auto v = std::make_shared<View>(Rect{0, 0, 100, 44});
//   v->setBackgroundColor(Color::hex(0x09BC64));  parent->addSubview(v);
// Views are always held by shared_ptr (make_shared); main thread only. Destroying a view
// detaches its subviews and drops its animations. Subclasses override the virtual hooks
// (layoutSubviews, drawRect, sizeThatFits, hitTest, the move hooks) and call the base where
// it does work (layoutSubviews solves constraints).
class View : public Responder {
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    // Geometry. The frame is derived from center, bounds size and transform; setting it with a
    // non-identity transform keeps the transform and sets center and bounds size.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_bounds; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    virtual void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    virtual void setTransform(const AffineTransform& t);
    // Calls changed after every change of the frame (a move, a resize, a new transform), once
    // per setFrame, until the handle is dropped. An observer may end its observation while told.
    core::Subscription observeFrameChanges(std::function<void()> changed);

    // Appearance.
    double alpha() const { return m_alpha; }
    virtual void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    const Color& backgroundColor() const { return m_layer->backgroundColor(); }
    virtual void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }
    Layer& layer() const { return *m_layer; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Anything the owner wants to hang on the view.
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    virtual void setUserInteractionEnabled(bool enabled) { m_userInteraction = enabled; }
    // One control over its whole area (a keyboard): a finger that touched it anywhere aims at it
    // anywhere on it.
    bool isTouchPad() const { return m_touchPad; }
    void setTouchPad(bool pad) { m_touchPad = pad; }
    // The colour controls draw their accents with: the view's own, else its superview's, up to
    // the appearance tint every view starts from, else the system's blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    static void setAppearanceTintColor(std::optional<Color> color);

    // Hierarchy, back to front.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // The window at the root of this view's tree, or null.
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // In a window, with neither the view nor any view holding it hidden.
    bool showsInWindow() const;
    // The view's whole rectangle on the screen (screen points), as it is placed; its own root's
    // coordinates when in no window.
    Rect frameOnScreen() const;
    // Where the view shows on the screen, cut by what clips it: nothing when it shows nowhere (in
    // no window, hidden or transparent, itself or what holds it, or clipped away). ownLook false:
    // where it would show if it were shown itself (a view that faded out).
    std::optional<Rect> rectOnScreen(bool ownLook = true) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // Layout. setNeedsLayout asks for a pass on the next run-loop turn (in a window) or at
    // the next layoutIfNeeded/drawing; layoutIfNeeded runs due passes in this subtree now.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews();
    // The default answers the current size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    // The intrinsic size when the width is fixed (a wrapping label grows taller).
    virtual Size intrinsicContentSizeForWidth(double width) const { return intrinsicContentSize(); }
    void invalidateIntrinsicContentSize();
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // Constraints of this view against its superview and siblings, solved in the superview's
    // layoutSubviews.
    std::vector<std::shared_ptr<Constraint>> makeConstraints(const std::function<void(ConstraintMaker&)>& build);
    std::vector<std::shared_ptr<Constraint>> remakeConstraints(const std::function<void(ConstraintMaker&)>& build);
    // Changes the constants of matching constraints, adds the others.
    std::vector<std::shared_ptr<Constraint>> updateConstraints(const std::function<void(ConstraintMaker&)>& build);
    void removeConstraints();
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return m_constraints; }
    LayoutAnchor anchor(LayoutAttribute attribute);
    // The smallest size the constraints of the subviews allow at the target width (height
    // ignored): a cell's height.
    Size systemLayoutSizeFitting(Size target);

    // Drawing. drawRect draws the view's own content in bounds coordinates; display runs
    // before drawing after setNeedsDisplay (a view that renders its layer contents itself
    // overrides it).
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    virtual void drawRect(GraphicsContext& ctx, const Rect& rect) {}
    virtual void display() {}
    // Draws the view and its subtree in its bounds coordinates (the caller places it).
    void render(GraphicsContext& ctx);
    // The last view of this subtree, in drawing order, whose opaque background covers clip (device
    // pixels) with toDevice placing this view's bounds there; null if none. Views that move, fade
    // or round their corners are never covers. What lies under a cover never shows, so a display
    // may draw its frame from there (GraphicsContext::skipDrawingUntil).
    View* opaqueCover(const AffineTransform& toDevice, const Rect& clip);
    // The view drawn into an image of its bounds size (scale 0: the screen's), layout run first.
    std::shared_ptr<Image> snapshot(double scale = 0);
    // Only rect of the view (bounds coordinates from the visible top left) in an image of its size.
    std::shared_ptr<Image> snapshot(const Rect& rect, double scale = 0);
    bool writePNG(const std::filesystem::path& path, double scale = 0);

    // Hit testing in this view's bounds coordinates.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr);
    virtual bool pointInside(Point point, const Event* event = nullptr) const;
    // To (or from) another view's coordinates, through every transform; null means the root.
    Point convertPoint(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;

    // The responder chain: the view controller whose root view this is, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    void setViewController(const std::shared_ptr<Responder>& controller) { m_viewController = controller; }
    std::shared_ptr<Responder> viewController() const { return m_viewController.lock(); }
    // Makes the first responder within this subtree resign; force ignores its refusal.
    bool endEditing(bool force);

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }
    // Asked of the touched view before a recognizer begins; controls refuse taps of others.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }

    // Animations: animatable setters called inside the block animate from their shown value.
    static void animate(core::Seconds duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {});
    static void animate(core::Seconds duration, core::Seconds delay, AnimationOptions options,
                        const std::function<void()>& animations, std::function<void(bool)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& fn);
    // The values shown now, mid-animation (the model values otherwise).
    double presentationAlpha() const;
    Rect presentationFrame() const;
    AffineTransform presentationTransform() const;
    bool isAnimating() const { return !m_animations.empty(); }
    // Whether a running animation keeps touches off this view.
    bool isBlockingTouchesForAnimation() const;

protected:
    // This view as a shared_ptr (null while it is being built or destroyed).
    std::shared_ptr<View> selfPtr() const;

    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    // The tint this view draws with may have changed: its own, an ancestor's, or a move.
    virtual void tintColorDidChange() { setNeedsDisplay(); }

    // Animatable model values change through these so an open animation block sees them.
    enum class AnimatedProperty { Alpha, Center, Bounds, Transform, BackgroundColor };
    void animateChange(AnimatedProperty property, const AnimValue& from, const AnimValue& to);

private:
    friend class Animator;
    friend class Layer;
    friend class Window;
    struct Presentation {
        Point center;
        Rect bounds;
        AffineTransform transform;
        double alpha;
        Color background;
    };
    struct PropertyAnimation {
        AnimatedProperty property;
        AnimValue from, to;
        std::shared_ptr<AnimationGroup> group;
    };

    Presentation presentation() const;
    const AnimValue* animatedValue(AnimatedProperty property, AnimValue& scratch) const;
    void dropAnimations(const AnimationGroup* group, bool interrupted);
    void renderInParent(GraphicsContext& ctx);
    void renderContent(GraphicsContext& ctx, const Presentation& p);
    // Maps this view's bounds coordinates to its superview's.
    AffineTransform toSuperview() const;
    AffineTransform toRoot() const;
    void resizeSubviews(Size oldSize);
    void attach(const std::shared_ptr<View>& view, size_t index);
    void changedOnScreen() const;
    void moveToWindow(Window* window);
    void layoutSubtree();
    void displaySubtree();
    void scheduleUpdate();
    void frameDidChange();
    void tintChanged();

    struct FrameObservers {
        uint64_t nextId = 0;
        std::vector<std::pair<uint64_t, std::function<void()>>> list;
    };

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_userInteraction = true;
    bool m_touchPad = false;
    bool m_needsLayout = true;
    bool m_needsDisplay = true;
    bool m_autoresizesSubviews = true;
    unsigned m_autoresizingMask = Autoresizing::None;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    int m_tag = 0;
    std::any m_userData;
    std::shared_ptr<Layer> m_layer;
    View* m_superview = nullptr; // the superview owns this view; cleared when it lets go
    Window* m_window = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Responder> m_viewController;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::vector<std::shared_ptr<Constraint>> m_constraints;
    std::vector<PropertyAnimation> m_animations;
    std::shared_ptr<FrameObservers> m_frameObservers; // made by the first observer
    bool m_settingFrame = false;
    std::optional<Color> m_tintColor;
};

} // namespace ui
