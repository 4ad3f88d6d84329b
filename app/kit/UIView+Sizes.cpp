#include "app/kit/UIView+Sizes.h"

#include <algorithm>
#include <limits>

#include "platform/ui/Image.h"

namespace Sizes {

namespace {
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
void setRight(ui::View& v, double r) { changeFrame(v, [&](ui::Rect& f) { f.origin.x = r - f.size.width; }); }
double bottom(const ui::View& v) { return top(v) + height(v); }
void setBottom(ui::View& v, double b) { changeFrame(v, [&](ui::Rect& f) { f.origin.y = b - f.size.height; }); }
double centerX(const ui::View& v) { return left(v) + width(v) / 2; }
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
    setSize(v, {std::min(size.width, fitted.width + 1), fitted.height});
}

void w_sizeToFit(ui::View& v)
{
    const double most = std::numeric_limits<double>::max();
    sizeToFitSize(v, {most, most});
}

void removeAllSubviews(ui::View& v)
{
    while (!v.subviews().empty())
        v.subviews().back()->removeFromSuperview();
}

std::shared_ptr<ui::ViewController> viewController(const ui::View& v)
{
    for (auto view = v.superview(); view; view = view->superview())
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(view->nextResponder()))
            return controller;
    return nullptr;
}

std::shared_ptr<ui::Image> imageFromView(ui::View& v)
{
    return v.snapshot();
}

} // namespace Sizes
