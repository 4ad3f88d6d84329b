#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
constexpr double kSlop = 10; // points a finger may wander before a tap fails or a pan begins

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        addAction(std::move(action));
}

int GestureRecognizer::addAction(Action action)
{
    LM_ASSERT_MAIN();
    const int token = m_nextToken++;
    m_actions.emplace_back(token, std::move(action));
    return token;
}

void GestureRecognizer::removeAction(int token)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_actions, [token](auto& a) { return a.first == token; });
}

void GestureRecognizer::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        if (m_state == GestureState::Began || m_state == GestureState::Changed)
            setState(GestureState::Cancelled);
        reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const
{
    LM_ASSERT_MAIN();
    Point p = m_lastLocation;
    if (!m_touches.empty()) {
        p = {};
        for (auto& t : m_touches) {
            const Point q = t->locationInView(nullptr);
            p = {p.x + q.x, p.y + q.y};
        }
        p = {p.x / double(m_touches.size()), p.y / double(m_touches.size())};
    }
    return view ? view->convertPointFrom(p, nullptr) : p;
}

bool GestureRecognizer::shouldBegin()
{
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this))
        return false;
    if (auto v = m_touchedView.lock(); v && !v->gestureRecognizerShouldBegin(*this))
        return false;
    return true;
}

void GestureRecognizer::setState(GestureState state)
{
    const bool starting = state == GestureState::Began || (state == GestureState::Ended && m_state == GestureState::Possible);
    if (starting && !shouldBegin()) {
        m_state = GestureState::Failed;
        return;
    }
    m_state = state;
    if (state == GestureState::Possible || state == GestureState::Failed)
        return;
    auto keep = shared_from_this();
    for (auto& [token, action] : std::vector<std::pair<int, Action>>(m_actions))
        if (action)
            action(*this);
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    if (m_touches.empty() && !touches.empty())
        m_touchedView = touches.front()->view();
    for (auto& t : touches)
        if (std::find(m_touches.begin(), m_touches.end(), t) == m_touches.end())
            m_touches.push_back(t);
    m_lastLocation = locationInView(nullptr);
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    m_lastLocation = locationInView(nullptr);
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    m_lastLocation = locationInView(nullptr);
    for (auto& t : touches)
        std::erase(m_touches, t);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    GestureRecognizer::touchesEnded(touches, event);
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        m_state = GestureState::Failed;
}

void GestureRecognizer::reset()
{
    LM_ASSERT_MAIN();
    m_state = GestureState::Possible;
    m_touches.clear();
}

// Tap

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    const bool first = this->touches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (first)
        m_start = locationInView(nullptr);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == GestureState::Possible && distance(locationInView(nullptr), m_start) > kSlop)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    int taps = 0;
    for (auto& t : touches)
        taps = std::max(taps, t->tapCount());
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != GestureState::Possible || !this->touches().empty())
        return;
    if (distance(locationInView(nullptr), m_start) > kSlop)
        setState(GestureState::Failed);
    else if (taps >= m_taps)
        setState(GestureState::Ended);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
}

// Pan

Point PanGestureRecognizer::vectorInView(Point v, const View* view) const
{
    if (!view)
        return v;
    const Point a = view->convertPointFrom({0, 0}, nullptr), b = view->convertPointFrom(v, nullptr);
    return b - a;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorInView(locationInView(nullptr) - m_origin, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point inWindow = translation;
    if (view)
        inWindow = view->convertPoint(translation, nullptr) - view->convertPoint({0, 0}, nullptr);
    m_origin = locationInView(nullptr) - inWindow;
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    return vectorInView(m_velocity, view);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    const bool first = this->touches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (first) {
        m_start = m_origin = m_lastPoint = locationInView(nullptr);
        m_velocity = {};
        m_lastTime = touches.empty() ? 0 : touches.front()->timestamp();
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    const Point p = locationInView(nullptr);
    const double t = touches.empty() ? m_lastTime : touches.front()->timestamp();
    if (t > m_lastTime)
        m_velocity = {(p.x - m_lastPoint.x) / (t - m_lastTime), (p.y - m_lastPoint.y) / (t - m_lastTime)};
    m_lastPoint = p;
    m_lastTime = t;
    if (state() == GestureState::Possible) {
        if (distance(p, m_start) >= kSlop)
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesEnded(touches, event);
    if (!this->touches().empty())
        return;
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_velocity = {};
}

} // namespace ui
