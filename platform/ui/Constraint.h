#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

enum class LayoutRelation { Equal, LessOrEqual, GreaterOrEqual };

// first.attribute (relation) second.attribute2 * multiplier + constant. Without a second
// item the right side is the constant alone (a fixed width or height).
class Constraint {
public:
    std::weak_ptr<View> first;
    LayoutAttribute attribute = LayoutAttribute::Left;
    LayoutRelation relation = LayoutRelation::Equal;
    std::weak_ptr<View> second;
    LayoutAttribute secondAttribute = LayoutAttribute::Left;
    double multiplier = 1;
    double constant = 0;
    bool hasSecond = false;

    // Changes the constant and asks the layout to run again.
    void setConstant(double c);
    bool sameTarget(const Constraint& other) const;
};

// Builds the constraints of one view. Each attribute call starts a constraint; a compound
// (edges, size, center) starts one per attribute.
//   v->makeConstraints([&](ConstraintMaker& make) {
//       make.left().equalTo(parent).offset(14);
//       make.centerY().equalTo(parent);
//       make.right().lessThanOrEqualTo(parent).offset(-14);
//       make.top().equalTo(icon->anchor(LayoutAttribute::Bottom)).offset(20);
//       make.size().equalTo(Size{24, 24});
//   });
class ConstraintMaker {
public:
    class Item {
    public:
        // The same attribute of another view (the superview or a sibling).
        Item& equalTo(const std::shared_ptr<View>& view) { return relate(LayoutRelation::Equal, view); }
        Item& equalTo(const LayoutAnchor& anchor) { return relate(LayoutRelation::Equal, anchor); }
        Item& equalTo(double constant) { return relate(LayoutRelation::Equal, constant); }
        Item& equalTo(Size size) { return relate(LayoutRelation::Equal, size); }
        Item& lessThanOrEqualTo(const std::shared_ptr<View>& view) { return relate(LayoutRelation::LessOrEqual, view); }
        Item& lessThanOrEqualTo(const LayoutAnchor& anchor) { return relate(LayoutRelation::LessOrEqual, anchor); }
        Item& lessThanOrEqualTo(double constant) { return relate(LayoutRelation::LessOrEqual, constant); }
        Item& greaterThanOrEqualTo(const std::shared_ptr<View>& view) { return relate(LayoutRelation::GreaterOrEqual, view); }
        Item& greaterThanOrEqualTo(const LayoutAnchor& anchor) { return relate(LayoutRelation::GreaterOrEqual, anchor); }
        Item& greaterThanOrEqualTo(double constant) { return relate(LayoutRelation::GreaterOrEqual, constant); }
        // Added to the constant as given (a right edge 14 points in is offset(-14)).
        Item& offset(double value);
        // Moves edges inward: left and top by +value, right and bottom by -value.
        Item& inset(double value);
        Item& insets(const EdgeInsets& insets);
        Item& multipliedBy(double factor);

    private:
        friend class ConstraintMaker;
        Item& relate(LayoutRelation relation, const std::shared_ptr<View>& view);
        Item& relate(LayoutRelation relation, const LayoutAnchor& anchor);
        Item& relate(LayoutRelation relation, double constant);
        Item& relate(LayoutRelation relation, Size size);
        std::vector<std::shared_ptr<Constraint>> m_constraints;
    };

    explicit ConstraintMaker(const std::shared_ptr<View>& view) : m_view(view) {}

    Item& left() { return add({LayoutAttribute::Left}); }
    Item& right() { return add({LayoutAttribute::Right}); }
    Item& top() { return add({LayoutAttribute::Top}); }
    Item& bottom() { return add({LayoutAttribute::Bottom}); }
    Item& leading() { return add({LayoutAttribute::Leading}); }
    Item& trailing() { return add({LayoutAttribute::Trailing}); }
    Item& width() { return add({LayoutAttribute::Width}); }
    Item& height() { return add({LayoutAttribute::Height}); }
    Item& centerX() { return add({LayoutAttribute::CenterX}); }
    Item& centerY() { return add({LayoutAttribute::CenterY}); }
    Item& edges() { return add({LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right}); }
    Item& size() { return add({LayoutAttribute::Width, LayoutAttribute::Height}); }
    Item& center() { return add({LayoutAttribute::CenterX, LayoutAttribute::CenterY}); }

    std::vector<std::shared_ptr<Constraint>> constraints() const;

private:
    Item& add(std::initializer_list<LayoutAttribute> attributes);

    std::shared_ptr<View> m_view;
    std::deque<Item> m_items;
};

// Sets the frames of view's subviews from their constraints (the default layoutSubviews).
void layoutConstrainedSubviews(View& view);

} // namespace ui
