#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "platform/core/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TouchGrab.h"

// A two-button alert drawn inside a screen's own view: a dimmed layer over the whole view with
// a white box in its centre holding an optional title, a message and two buttons. It fills its
// parent and fades in when added; it fades out before it leaves.
//   auto alert = std::make_shared<LMLiveAlertView>();
//   alert->setContent("当前为非WiFi网络，是否继续下载？");  alert->setTitle1("取消");  alert->setTitle2("继续");
//   alert->setBlock2([weak] { ... });  view->addSubview(alert);
// A tap on a button starts the fade-out and runs its callback once; later taps do nothing.
// Until then it is modal: touches anywhere else in the window, bars included, go nowhere.
// Main thread only.
class LMLiveAlertView : public ui::View {
public:
    using Block = std::function<void()>;

    explicit LMLiveAlertView(const ui::Rect& frame = {});

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    const std::string& content() const { return m_content; }
    void setContent(const std::string& content);
    const std::string& title1() const { return m_title1; }
    void setTitle1(const std::string& title);
    const std::string& title2() const { return m_title2; }
    void setTitle2(const std::string& title);
    void setBlock1(Block block) { m_block1 = std::move(block); }
    void setBlock2(Block block) { m_block2 = std::move(block); }
    double keyboardHeight() const { return m_keyboardHeight; }
    // Takes effect when the parent's frame next changes: the overlay then sits half this higher.
    void setKeyboardHeight(double height) { m_keyboardHeight = height; }

    // Fades out, then leaves the parent.
    void removeFromSuperview();
    // Shows the alert in parent, in front. One still fading out from its last close stays
    // instead, as the new one: its fade must not take the new question away.
    void showIn(const std::shared_ptr<ui::View>& parent);
    // YES fades out and leaves; NO is the plain view's.
    void setHidden(bool hidden) override;

    const std::shared_ptr<ui::Button>& button1() const { return m_button1; }
    const std::shared_ptr<ui::Button>& button2() const { return m_button2; }
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<ui::Layer>& line1() const { return m_line1; }
    const std::shared_ptr<ui::Layer>& line2() const { return m_line2; }
    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& contentLabel() const { return m_contentLabel; }

    void layoutSubviews() override;

protected:
    void didMoveToSuperview() override;

private:
    void buttonAction(const Block& block);
    void appear();
    // The parent's bounds, raised by half the keyboard.
    ui::Rect followedFrame() const;

    std::shared_ptr<ui::Button> m_button1;
    std::shared_ptr<ui::Button> m_button2;
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::Layer> m_line1;
    std::shared_ptr<ui::Layer> m_line2;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<WLabel> m_contentLabel;
    std::string m_title1, m_title2;
    Block m_block1, m_block2;
    std::string m_title, m_content;
    double m_keyboardHeight = 0;
    core::Subscription m_following; // the parent's frame changes, until the overlay leaves
    bool m_leaving = false;
    std::unique_ptr<ui::TouchGrab> m_grab; // while shown and not leaving
};
