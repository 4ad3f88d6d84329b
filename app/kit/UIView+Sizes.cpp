/*
 * Reads and writes view frame geometry, measures how far a view sits from its ancestors or from
 * the screen, and takes snapshots. Every setter goes through changeFrame, which copies the frame,
 * edits one field and writes it back, so the other fields keep their values. Position sums walk
 * the superview chain through sumUp, and the screenView forms also subtract each scroll view's
 * content offset.
 */
#include "app/kit/UIView+Sizes.h"

#include <algorithm>
#include <limits>

#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"

namespace Sizes {

namespace {
// Read-modify-write of the frame: setFrame runs once per setter, even when only one coordinate
// changes.
template <class F>
void changeFrame(ui::View& v, F change)
{
    ui::Rect f = v.frame();
    change(f);
    v.setFrame(f);
}
} // namespace

double left(const ui::View& v) { return v.frame().origin.x; }
void setLeft(ui::View& v, double x) { changeFrame(v, [&](ui::Rect& f) { f.origin.x = x; }); }
double top(const ui::View& v) { return v.frame().origin.y; }
void setTop(ui::View& v, double y) { changeFrame(v, [&](ui::Rect& f) { f.origin.y = y; }); }
double right(const ui::View& v) { return left(v) + width(v); }
// Keeps the width and moves the origin: width 40 with right 100 gives left 60.
void setRight(ui::View& v, double r) { changeFrame(v, [&](ui::Rect& f) { f.origin.x = r - f.size.width; }); }
double bottom(const ui::View& v) { return top(v) + height(v); }
void setBottom(ui::View& v, double b) { changeFrame(v, [&](ui::Rect& f) { f.origin.y = b - f.size.height; }); }
double centerX(const ui::View& v) { return left(v) + width(v) / 2; }
// Centring keeps the size: width 40 centred at 100 gives left 80.
void setCenterX(ui::View& v, double x) { changeFrame(v, [&](ui::Rect& f) { f.origin.x = x - f.size.width / 2; }); }
double centerY(const ui::View& v) { return top(v) + height(v) / 2; }
void setCenterY(ui::View& v, double y) { changeFrame(v, [&](ui::Rect& f) { f.origin.y = y - f.size.height / 2; }); }
double width(const ui::View& v) { return v.frame().size.width; }
void setWidth(ui::View& v, double w) { changeFrame(v, [&](ui::Rect& f) { f.size.width = w; }); }
double height(const ui::View& v) { return v.frame().size.height; }
void setHeight(ui::View& v, double h) { changeFrame(v, [&](ui::Rect& f) { f.size.height = h; }); }
ui::Point origin(const ui::View& v) { return v.frame().origin; }
void setOrigin(ui::View& v, ui::Point o) { changeFrame(v, [&](ui::Rect& f) { f.origin = o; }); }
ui::Size size(const ui::View& v) { return v.frame().size; }
void setSize(ui::View& v, ui::Size s) { changeFrame(v, [&](ui::Rect& f) { f.size = s; }); }

void sizeToFitSize(ui::View& v, ui::Size size)
{
    const ui::Size fitted = v.sizeThatFits(size);
    // The fitted width grows by one point but is capped at the offered width. Offered 200 and
    // fitted 120.4 give 121.4, while fitted 199.5 gives 200.
    setSize(v, {std::min(size.width, fitted.width + 1), fitted.height});
}

void w_sizeToFit(ui::View& v)
{
    // The largest double in both directions, so the view gets the width and height it asks for,
    // plus one point of width.
    const double most = std::numeric_limits<double>::max();
    sizeToFitSize(v, {most, most});
}

void removeAllSubviews(ui::View& v)
{
    // Rereads subviews after each removal rather than iterating a list that the removal changes.
    while (!v.subviews().empty())
        v.subviews().back()->removeFromSuperview();
}

std::shared_ptr<ui::ViewController> viewController(const ui::View& v)
{
    // Starts at the superview, so a view whose own next responder is a controller does not count;
    // the first such ancestor wins.
    for (auto view = v.superview(); view; view = view->superview())
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(view->nextResponder()))
            return controller;
    return nullptr;
}

namespace {
// Sums a value of the view and of each ancestor, stopping below stop.
template <class F>
double sumUp(const ui::View& v, const ui::View* stop, F value)
{
    double sum = 0;
    // stop itself is not added, and nullptr walks to the root. Example: a view at top 10, in a
    // parent at top 30, in a root at top 0, gives 40.
    for (const ui::View* view = &v; view && view != stop; view = view->superview().get())
        sum += value(*view);
    return sum;
}

double scrollOffset(const ui::View& v, bool vertical)
{
    auto scroll = dynamic_cast<const ui::ScrollView*>(&v);
    return !scroll ? 0 : vertical ? scroll->contentOffset().y : scroll->contentOffset().x;
}
} // namespace

double ttScreenX(const ui::View& v) { return sumUp(v, nullptr, [](const ui::View& view) { return left(view); }); }
double ttScreenY(const ui::View& v) { return sumUp(v, nullptr, [](const ui::View& view) { return top(view); }); }

double screenViewX(const ui::View& v)
{
    // The view's own content offset counts too when it is a scroll view. Example: left 10 inside a
    // scroll view at left 0 that is scrolled to x 300 gives -290.
    return sumUp(v, nullptr, [](const ui::View& view) { return left(view) - scrollOffset(view, false); });
}

double screenViewY(const ui::View& v)
{
    return sumUp(v, nullptr, [](const ui::View& view) { return top(view) - scrollOffset(view, true); });
}

ui::Rect screenFrame(const ui::View& v) { return {{screenViewX(v), screenViewY(v)}, size(v)}; }

ui::Point offsetFromView(const ui::View& v, const ui::View* ancestor)
{
    // Two walks of the same chain, one per axis; with ancestor equal to the view itself both sums
    // are 0.
    return {sumUp(v, ancestor, [](const ui::View& view) { return left(view); }),
            sumUp(v, ancestor, [](const ui::View& view) { return top(view); })};
}

ui::Rect convertFrameToWindow(const ui::View& v, const ui::View* ancestor)
{
    ui::Rect rect = v.frame();
    // rect starts in the superview's coordinates, and each step converts it from view into view's
    // parent. The loop ends after converting into ancestor, or at a view with no parent, so a null
    // ancestor leaves the rect in the root's coordinates.
    for (auto view = v.superview(); view && view.get() != ancestor; view = view->superview()) {
        auto parent = view->superview();
        if (!parent)
            break;
        rect = view->convertRect(rect, parent.get());
    }
    return rect;
}

std::shared_ptr<ui::Image> imageFromView(ui::View& v) { return v.snapshot(); }
std::shared_ptr<ui::Image> imageFromViewWithLowResolution(ui::View& v) { return v.snapshot(0.5); }
std::shared_ptr<ui::Image> imageFromViewInRect(ui::View& v, const ui::Rect& rect) { return v.snapshot(rect); }
std::shared_ptr<ui::Image> imageFromViewWithLowResolutionInRect(ui::View& v, const ui::Rect& rect) { return v.snapshot(rect, 0.5); }
// Drawing the hierarchy and rendering the layer are one thing here.
std::shared_ptr<ui::Image> imageFromBlurView(ui::View& v) { return v.snapshot(); }

ui::Rect expandedFrame(const ui::Rect& rect, double offset)
{
    // A negative inset grows the rect: 10x10 with offset 5 becomes 20x20, with the origin moved by
    // -5 on each axis. An empty rect gives the zero rect instead.
    return rect.isEmpty() ? ui::Rect() : rect.insetBy(-offset, -offset);
}

ui::Rect expandedFrame_withVerticalOffset(const ui::Rect& rect, double offset)
{
    return rect.isEmpty() ? ui::Rect() : rect.insetBy(0, -offset);
}

ui::Rect expandedFrame_withHorizontalOffset(const ui::Rect& rect, double offset)
{
    return rect.isEmpty() ? ui::Rect() : rect.insetBy(-offset, 0);
}

} // namespace Sizes
