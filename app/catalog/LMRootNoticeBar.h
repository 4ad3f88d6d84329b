#pragma once

#include <functional>
#include <string>

#include "platform/ui/Button.h"

// The live-now reminder bar as the root uses it: refreshed on every sign-in, and asked for the
// single live course when tapped. The catalogue's bar derives from this and registers under
// the name the root asks for, so the root needs no more of the catalogue than this.
class LMRootNoticeBar : public ui::Button {
public:
    // Fetches the learner's courses; shows the bar, or removes it when nothing is live.
    virtual void updateNotice() = 0;
    // The single live course; "" when several are live.
    virtual std::string courseId() const = 0;
    virtual std::string courseName() const = 0;

    // The root's tab rule over whatever the bar decides: while another tab shows, the bar stays
    // hidden even when its reply arrives then.
    void setHidden(bool hidden) override;
    void setAllowedOnTab(bool allowed);
    // In a view and not hidden.
    bool isShowing() const { return superview() && !isHidden(); }
    // Called whenever isShowing() may have changed.
    void setShowingChanged(std::function<void()> changed) { m_showingChanged = std::move(changed); }
    void didMoveToSuperview() override;

private:
    bool m_allowedOnTab = true;
    std::function<void()> m_showingChanged;
};
