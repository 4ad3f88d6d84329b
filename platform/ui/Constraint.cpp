/*
 * Lets a view build constraints on itself through chained builder calls and sets its subviews'
 * frames from those constraints. ConstraintMaker keeps one Item per attribute call, and each Item
 * holds one Constraint per attribute it covers; Item's methods fill in relation, second view,
 * constant and multiplier. View::makeConstraints, remakeConstraints and updateConstraints run a
 * builder, store the result on the view and ask the superview for layout. A Solver sets the
 * subviews' frames one axis at a time, horizontal first so that heights can use the widths just
 * set. systemLayoutSizeFitting runs the same Solver at a target width with the height left open,
 * then puts every frame back.
 */
#include "platform/ui/Constraint.h"
#include "platform/core/Assert.h"

#include <algorithm>
#include <optional>
#include <set>

namespace ui {

// Constraint

void Constraint::setConstant(double c)
{
    // Only the first view's superview is marked for layout, because the solver runs from a parent
    // over its subviews; if the view is gone or has no parent, only the constant changes.
    constant = c;
    if (auto v = first.lock())
        if (auto parent = v->superview())
            parent->setNeedsLayout();
}

// Constant and multiplier are left out of the match, so updateConstraints can find the stored
// constraint whose constant it should replace; first is not compared because updateConstraints
// only compares constraints of the same view.
bool Constraint::sameTarget(const Constraint& o) const
{
    return attribute == o.attribute && relation == o.relation && hasSecond == o.hasSecond &&
           second.lock() == o.second.lock() && secondAttribute == o.secondAttribute;
}

// Builder

ConstraintMaker::Item& ConstraintMaker::add(std::initializer_list<LayoutAttribute> attributes)
{
    // m_items is a deque so that the returned reference stays valid while later attribute calls
    // add more items.
    Item& item = m_items.emplace_back();
    for (auto a : attributes) {
        auto c = std::make_shared<Constraint>();
        c->first = m_view;
        c->attribute = a;
        // The second attribute defaults to the same attribute, so equalTo(view) relates left to
        // left and width to width; only an anchor replaces it.
        c->secondAttribute = a;
        item.m_constraints.push_back(c);
    }
    return item;
}

// Constraints come out in call order. An attribute call that is never related still yields one:
// Equal, with no second item and constant 0.
std::vector<std::shared_ptr<Constraint>> ConstraintMaker::constraints() const
{
    std::vector<std::shared_ptr<Constraint>> all;
    for (auto& item : m_items)
        all.insert(all.end(), item.m_constraints.begin(), item.m_constraints.end());
    return all;
}

ConstraintMaker::Item& ConstraintMaker::Item::relate(LayoutRelation relation, const std::shared_ptr<View>& view)
{
    for (auto& c : m_constraints) {
        c->relation = relation;
        c->second = view;
        // A null view gives a constant-only constraint, and any constant set before is kept.
        c->hasSecond = view != nullptr;
    }
    return *this;
}

ConstraintMaker::Item& ConstraintMaker::Item::relate(LayoutRelation relation, const LayoutAnchor& anchor)
{
    for (auto& c : m_constraints) {
        c->relation = relation;
        c->second = anchor.view;
        c->secondAttribute = anchor.attribute;
        c->hasSecond = true;
    }
    return *this;
}

// The constant is replaced, not added to, so an offset chained before this call is lost; offsets
// chained after it add on.
ConstraintMaker::Item& ConstraintMaker::Item::relate(LayoutRelation relation, double constant)
{
    for (auto& c : m_constraints) {
        c->relation = relation;
        c->hasSecond = false;
        c->constant = constant;
    }
    return *this;
}

ConstraintMaker::Item& ConstraintMaker::Item::relate(LayoutRelation relation, Size size)
{
    for (auto& c : m_constraints) {
        c->relation = relation;
        c->hasSecond = false;
        // Height takes size.height and every other attribute takes size.width, so
        // size().equalTo(Size{24, 24}) gives width 24 and height 24.
        c->constant = c->attribute == LayoutAttribute::Height ? size.height : size.width;
    }
    return *this;
}

ConstraintMaker::Item& ConstraintMaker::Item::offset(double value)
{
    for (auto& c : m_constraints)
        c->constant += value;
    return *this;
}

namespace {
// +1 for edges an inset moves forward (left, top), -1 for the far edges.
double insetSign(LayoutAttribute a)
{
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top:
        return 1;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        return -1;
    default:
        return 0;
    }
}
} // namespace

// For edges().inset(8): top +8, left +8, bottom -8, right -8. Width, height and centres have sign
// 0 and keep their constant.
ConstraintMaker::Item& ConstraintMaker::Item::inset(double value)
{
    for (auto& c : m_constraints)
        c->constant += insetSign(c->attribute) * value;
    return *this;
}

// Leading takes in.left and Trailing takes in.right; attributes that are not edges are left as
// they are.
ConstraintMaker::Item& ConstraintMaker::Item::insets(const EdgeInsets& in)
{
    for (auto& c : m_constraints) {
        switch (c->attribute) {
        case LayoutAttribute::Top:
            c->constant += in.top;
            break;
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
            c->constant += in.left;
            break;
        case LayoutAttribute::Bottom:
            c->constant -= in.bottom;
            break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
            c->constant -= in.right;
            break;
        default:
            break;
        }
    }
    return *this;
}

ConstraintMaker::Item& ConstraintMaker::Item::multipliedBy(double factor)
{
    // The factor replaces any earlier one rather than compounding. limitsOf only applies it to the
    // second view's value, so it has no effect on a constant-only constraint.
    for (auto& c : m_constraints)
        c->multiplier = factor;
    return *this;
}

// Solver: one axis at a time (horizontal first, so heights can depend on widths), each view
// placed once its references are placed; a reference cycle falls back to current frames.

namespace {

enum class Axis { H, V };
// Lo is the left or top edge, Hi the right or bottom edge, Mid the centre, Size the width or
// height; Limits::eq is indexed by these.
enum class Part { Lo, Hi, Mid, Size };

bool onAxis(LayoutAttribute a, Axis axis)
{
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return axis == Axis::H;
    // Every attribute not listed above counts as vertical.
    default:
        return axis == Axis::V;
    }
}

Part partOf(LayoutAttribute a)
{
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top:
        return Part::Lo;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        return Part::Hi;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        return Part::Mid;
    default:
        return Part::Size;
    }
}

double valueIn(const Rect& r, LayoutAttribute a)
{
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
        return r.minX();
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
        return r.maxX();
    case LayoutAttribute::Top:
        return r.minY();
    case LayoutAttribute::Bottom:
        return r.maxY();
    case LayoutAttribute::CenterX:
        return r.midX();
    case LayoutAttribute::CenterY:
        return r.midY();
    case LayoutAttribute::Width:
        return r.width();
    case LayoutAttribute::Height:
        return r.height();
    }
    return 0;
}

// In fitting mode the parent's height is the unknown, so a constraint to its Bottom, CenterY or
// Height cannot be read. Such a constraint is deferred, and the placed frame tells the parent how
// tall it must be.
bool refersToParentFarSide(const Constraint& c, const View& parent)
{
    if (!c.hasSecond || c.second.lock().get() != &parent)
        return false;
    return c.secondAttribute == LayoutAttribute::Bottom || c.secondAttribute == LayoutAttribute::CenterY ||
           c.secondAttribute == LayoutAttribute::Height;
}

class Solver {
public:
    Solver(View& parent, bool fitting) : m_parent(parent), m_fitting(fitting) {}

    // Places the constrained subviews on one axis; in fitting mode (vertical only) answers the
    // parent height the constraints to its bottom need.
    double solve(Axis axis)
    {
        // Only subviews with at least one constraint on this axis are placed. Other views keep
        // their frames and are never waited on; a reference to them reads their current frame.
        std::vector<View*> pending;
        for (auto& sub : m_parent.subviews())
            for (auto& c : sub->constraints())
                if (onAxis(c->attribute, axis)) {
                    pending.push_back(sub.get());
                    break;
                }
        std::set<const View*> waiting(pending.begin(), pending.end());
        double need = 0;
        // Each pass places every view whose references on this axis are already placed. With
        // pending [label, icon] and label.top equal to icon.bottom, the first pass skips label and
        // places icon, and the second pass places label.
        while (!pending.empty()) {
            bool progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                if (dependsOnWaiting(**it, axis, waiting)) {
                    ++it;
                    continue;
                }
                need = std::max(need, place(**it, axis));
                waiting.erase(*it);
                it = pending.erase(it);
                progress = true;
            }
            // A pass that places nothing means the rest refer to each other in a cycle. The first
            // pending view is placed against the current frames of the views it waits on. Each
            // pass removes at least one view, so the loop ends.
            if (!progress) {
                need = std::max(need, place(*pending.front(), axis));
                waiting.erase(pending.front());
                pending.erase(pending.begin());
            }
        }
        // need can only be nonzero in fitting mode, since only then are constraints deferred.
        return need;
    }

private:
    bool dependsOnWaiting(const View& v, Axis axis, const std::set<const View*>& waiting) const
    {
        for (auto& c : v.constraints()) {
            if (!onAxis(c->attribute, axis) || !c->hasSecond)
                continue;
            auto other = c->second.lock();
            // A reference to the view itself does not block it; it is read from its current frame.
            if (other && other.get() != &v && waiting.count(other.get()))
                return true;
        }
        return false;
    }

    Rect rectOf(const View& other) const
    {
        // The parent is read in its own coordinates (origin 0,0) and siblings by their frames; any
        // other view is converted into the parent's coordinates.
        if (&other == &m_parent)
            return {0, 0, m_parent.bounds().width(), m_parent.bounds().height()};
        if (other.superview().get() == &m_parent)
            return other.frame();
        return other.convertRect(other.bounds(), &m_parent);
    }

    // What a view's constraints on one axis ask, each read against the views already placed.
    struct Limits {
        // One Equal value per Part. A later Equal constraint on the same part overwrites an
        // earlier one.
        std::optional<double> eq[4];
        std::vector<std::pair<Part, double>> le, ge;
        // In fitting mode those to the parent's far side: they answer the parent's height instead.
        std::vector<const Constraint*> deferred;
        const std::optional<double>& operator[](Part part) const { return eq[int(part)]; }
    };

    Limits limitsOf(const View& v, Axis axis) const
    {
        Limits limits;
        for (auto& c : v.constraints()) {
            if (!onAxis(c->attribute, axis))
                continue;
            if (m_fitting && refersToParentFarSide(*c, m_parent)) {
                limits.deferred.push_back(c.get());
                continue;
            }
            double rhs = c->constant;
            if (c->hasSecond) {
                auto other = c->second.lock();
                // A constraint whose second view no longer exists is skipped.
                if (!other)
                    continue;
                // For top equal to icon.bottom offset 20, with the icon at y 10 and height 24: rhs
                // = (10 + 24) * 1 + 20 = 54.
                rhs += valueIn(rectOf(*other), c->secondAttribute) * c->multiplier;
            }
            const Part part = partOf(c->attribute);
            if (c->relation == LayoutRelation::Equal)
                limits.eq[int(part)] = rhs;
            else
                (c->relation == LayoutRelation::LessOrEqual ? limits.le : limits.ge).emplace_back(part, rhs);
        }
        return limits;
    }

    // The view's size on the axis, f being its frame before placing.
    double sizeOf(View& v, Axis axis, const Limits& limits, const Rect& f) const
    {
        const auto& lo = limits[Part::Lo];
        const auto& hi = limits[Part::Hi];
        const auto& mid = limits[Part::Mid];
        std::optional<double> size = limits[Part::Size];
        // A size is derived from two placed parts: left 14 and right 200 give 186; left 10 and
        // centreX 60 give 2 * (60 - 10) = 100.
        if (!size) {
            if (lo && hi)
                size = *hi - *lo;
            else if (lo && mid)
                size = 2 * (*mid - *lo);
            else if (hi && mid)
                size = 2 * (*hi - *mid);
        }
        if (!size) {
            // A negative intrinsic size means the view has none. The height is asked for at the
            // current width, which the horizontal pass has already set.
            double s = axis == Axis::H ? v.intrinsicContentSize().width : v.intrinsicContentSizeForWidth(f.width()).height;
            // A view with no intrinsic height whose subviews carry constraints is measured by
            // fitting its own subviews at its width.
            if (s < 0 && axis == Axis::V && hasConstrainedSubviews(v))
                s = v.systemLayoutSizeFitting({f.width(), 0}).height;
            if (s < 0)
                s = axis == Axis::H ? f.width() : f.height();
            // A free size gives way to the edge limits (a label that may run up to the right margin).
            for (auto& [part, x] : limits.le)
                if (part == Part::Hi)
                    s = lo ? std::min(s, x - *lo) : mid ? std::min(s, 2 * (x - *mid)) : s;
            for (auto& [part, x] : limits.ge)
                if (part == Part::Lo)
                    s = hi ? std::min(s, *hi - x) : mid ? std::min(s, 2 * (*mid - x)) : s;
            size = s;
        }
        // Explicit size limits come last and override even an Equal size. Minimums are applied
        // after maximums, so a minimum wins when they conflict.
        for (auto& [part, x] : limits.le)
            if (part == Part::Size)
                size = std::min(*size, x);
        for (auto& [part, x] : limits.ge)
            if (part == Part::Size)
                size = std::max(*size, x);
        return std::max(0.0, *size);
    }

    // Where a view of size s starts on the axis; curPos is where it starts now.
    double positionOf(const Limits& limits, double s, double curPos) const
    {
        // An edge is used in the order Lo, Hi, Mid; when Lo is set, Hi served only to size the
        // view.
        if (const auto& lo = limits[Part::Lo])
            return *lo;
        if (const auto& hi = limits[Part::Hi])
            return *hi - s;
        if (const auto& mid = limits[Part::Mid])
            return *mid - s / 2;
        // In fitting mode a view that is tied only to the parent's far side starts at 0 instead of
        // its old position, so the height it asks of the parent does not depend on a stale frame.
        double pos = m_fitting && !limits.deferred.empty() ? 0 : curPos;
        for (auto& [part, x] : limits.ge)
            if (part == Part::Lo)
                pos = std::max(pos, x);
        for (auto& [part, x] : limits.le)
            if (part == Part::Hi && pos + s > x)
                pos = x - s;
        return pos;
    }

    // The parent height the deferred constraints need for a view placed at placed.
    static double parentNeed(const std::vector<const Constraint*>& deferred, const Rect& placed)
    {
        double need = 0;
        for (const Constraint* c : deferred) {
            // GreaterOrEqual constraints put no upper bound on the parent, and a zero multiplier
            // cannot be inverted, so both are skipped.
            if (c->relation == LayoutRelation::GreaterOrEqual || c->multiplier == 0)
                continue;
            const double val = valueIn(placed, c->attribute);
            // This inverts val = base * multiplier + constant. For bottom equal to parent.bottom
            // offset -14 with maxY 100: base = (100 + 14) / 1 = 114. A centre needs a parent twice
            // as tall as base.
            const double base = (val - c->constant) / c->multiplier;
            need = std::max(need, c->secondAttribute == LayoutAttribute::CenterY ? 2 * base : base);
        }
        return need;
    }

    double place(View& v, Axis axis)
    {
        const Limits limits = limitsOf(v, axis);
        const Rect f = v.frame();
        // The size is found before the position, because placing by Hi or Mid subtracts it.
        const double s = sizeOf(v, axis, limits, f);
        const double pos = positionOf(limits, s, axis == Axis::H ? f.x() : f.y());
        const Rect nf = axis == Axis::H ? Rect{pos, f.y(), s, f.height()} : Rect{f.x(), pos, f.width(), s};
        if (!(nf == f))
            v.setFrame(nf);
        return parentNeed(limits.deferred, nf);
    }

    static bool hasConstrainedSubviews(const View& v)
    {
        return std::any_of(v.subviews().begin(), v.subviews().end(), [](auto& s) { return !s->constraints().empty(); });
    }

    View& m_parent;
    bool m_fitting;
};

} // namespace

void layoutConstrainedSubviews(View& view)
{
    bool any = false;
    for (auto& s : view.subviews())
        any = any || !s->constraints().empty();
    // When no subview has constraints, layout leaves every frame untouched.
    if (!any)
        return;
    Solver solver(view, false);
    solver.solve(Axis::H);
    solver.solve(Axis::V);
}

// View's constraint members live here with the solver.

std::vector<std::shared_ptr<Constraint>> View::makeConstraints(const std::function<void(ConstraintMaker&)>& build)
{
    LM_ASSERT_MAIN();
    ConstraintMaker maker(selfPtr());
    build(maker);
    auto made = maker.constraints();
    // New constraints are appended, so calling this twice with the same builder keeps both sets.
    m_constraints.insert(m_constraints.end(), made.begin(), made.end());
    if (m_superview)
        m_superview->setNeedsLayout();
    return made;
}

std::vector<std::shared_ptr<Constraint>> View::remakeConstraints(const std::function<void(ConstraintMaker&)>& build)
{
    LM_ASSERT_MAIN();
    m_constraints.clear();
    return makeConstraints(build);
}

std::vector<std::shared_ptr<Constraint>> View::updateConstraints(const std::function<void(ConstraintMaker&)>& build)
{
    LM_ASSERT_MAIN();
    ConstraintMaker maker(selfPtr());
    build(maker);
    auto made = maker.constraints();
    for (auto& c : made) {
        // A stored constraint with the same target takes only the new constant; a new multiplier
        // is dropped. The returned vector holds the newly built constraints, not the stored ones
        // that were updated.
        auto it = std::find_if(m_constraints.begin(), m_constraints.end(), [&](auto& old) { return old->sameTarget(*c); });
        if (it != m_constraints.end())
            (*it)->constant = c->constant;
        else
            m_constraints.push_back(c);
    }
    if (m_superview)
        m_superview->setNeedsLayout();
    return made;
}

void View::removeConstraints()
{
    LM_ASSERT_MAIN();
    m_constraints.clear();
    if (m_superview)
        m_superview->setNeedsLayout();
}

LayoutAnchor View::anchor(LayoutAttribute attribute)
{
    LM_ASSERT_MAIN();
    return {selfPtr(), attribute};
}

// Returns the tallest height any subview's deferred constraints ask for, or 0 if none ask. Only
// direct subviews' frames, the bounds and the layout flag are saved and restored.
Size View::systemLayoutSizeFitting(Size target)
{
    LM_ASSERT_MAIN();
    // Solve at the target width with the height open, then put every frame back.
    const Rect savedBounds = m_bounds;
    std::vector<std::pair<View*, Rect>> saved;
    for (auto& s : m_subviews)
        saved.emplace_back(s.get(), s->frame());
    const bool savedNeedsLayout = m_needsLayout;
    m_bounds.size.width = target.width;
    Solver(*this, false).solve(Axis::H);
    // With height 0, constraints to the parent's top still read origin 0, while those to its far
    // side are deferred by the fitting solver.
    m_bounds.size.height = 0;
    const double height = Solver(*this, true).solve(Axis::V);
    m_bounds = savedBounds;
    for (auto& [v, f] : saved)
        v->setFrame(f);
    m_needsLayout = savedNeedsLayout;
    return {target.width, height};
}

} // namespace ui
