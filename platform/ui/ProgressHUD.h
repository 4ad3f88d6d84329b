#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

enum class ProgressHUDMode { Indeterminate, Text };

// The loading and hint overlay: a dark rounded box in the middle of a view with a turning
// wheel (indeterminate mode) or text only, a label and a details label. While shown, a loading
// overlay (indeterminate) covers the view and takes its touches; a hint (text only) lets every
// touch through to what lies under it.
//   auto hud = ProgressHUD::showHUDAddedTo(view, true);
//   hud->setMode(ProgressHUDMode::Text);  hud->setDetailsLabelText("已复制");  hud->hide(true, 1);
// Fades take 0.3 s on the run loop's clock; a delayed hide waits on it too (default mode) and is
// cancelled by showing again. Main thread only; destroying it cancels its pending hide.
class ProgressHUD : public View {
public:
    explicit ProgressHUD(const Rect& frame = {});
    // Made with view's bounds, added to view and shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides the topmost HUD of view that is not already going; false when there was none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    // Hides every HUD of view; answers how many.
    static int hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated);
    // The topmost HUD of view that is not going away, or null.
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<View>& view);
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(const std::shared_ptr<View>& view);

    ProgressHUDMode mode() const { return m_mode; }
    void setMode(ProgressHUDMode mode);
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return m_detailsText; }
    void setDetailsLabelText(const std::string& text);
    const Font& labelFont() const { return m_labelFont; }
    void setLabelFont(const Font& font);
    const Font& detailsLabelFont() const { return m_detailsFont; }
    void setDetailsLabelFont(const Font& font);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }
    // Vertical shift of the box from the middle.
    double yOffset() const { return m_yOffset; }
    void setYOffset(double offset) { m_yOffset = offset, setNeedsLayout(); }
    // Runs once each time the HUD has finished hiding.
    void setCompletionBlock(std::function<void()> block) { m_completion = std::move(block); }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, core::Seconds delay);
    // Shown and not on its way out.
    bool isShowing() const { return m_showing; }

    // The box's frame, in the HUD's coordinates.
    Rect boxFrame() const;
    void layoutSubviews() override;
    std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;

private:
    void finishHide();

    ProgressHUDMode m_mode = ProgressHUDMode::Indeterminate;
    std::string m_labelText, m_detailsText;
    Font m_labelFont = Font::boldSystemFont(16);
    Font m_detailsFont = Font::boldSystemFont(12);
    bool m_removeOnHide = false;
    double m_yOffset = 0;
    bool m_showing = false;
    uint64_t m_hideSeq = 0;
    std::function<void()> m_completion;
    std::shared_ptr<View> m_box;
    std::shared_ptr<ActivityIndicatorView> m_indicator;
    std::shared_ptr<Label> m_label, m_details;
};

} // namespace ui
