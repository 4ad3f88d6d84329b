#pragma once

#include <memory>

#include "platform/ui/Forward.h"

namespace ui {

// An object in the chain that events travel up: a view, then its view controller (when it is
// the controller's root view), then the superview, and so on. Touches a responder does not
// handle go to its next responder. One first responder per process takes typed text.
// Main thread only.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Asks the current first responder to resign first; false when it refuses or this cannot become.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Resigns even when canResignFirstResponder refuses (a view leaving the screen).
    void forceResignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> firstResponder();
    // True while a responder resigns because another one is taking over (the keyboard stays up).
    static bool isHandingOverFirstResponder();

    // The defaults pass the touches up the chain.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

protected:
    // This responder as a shared_ptr of a derived type (null while constructing or destroying),
    // and as the weak handle a callback that may outlive it holds.
    template <class T>
    std::shared_ptr<T> selfAs() const
    {
        return std::static_pointer_cast<T>(std::const_pointer_cast<Responder>(weak_from_this().lock()));
    }
    template <class T>
    std::weak_ptr<T> weakSelf() const
    {
        return selfAs<T>();
    }

    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace ui
