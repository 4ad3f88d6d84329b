#pragma once

#include <memory>
#include <string>

#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WViewController.h"

class PZMediaPlayerView;

// The older room's in-view alert: the same two-button alert as the live classroom's.
using PZAlertView = LMLiveAlertView;

// The older live room: a player and nothing else. It validates the room, enters it while the
// lesson is taught and plays the stream, or plays the recording. No route opens it: code that
// wants it makes it and calls initWithNavigatorURL with "courseId", "lessonId", "subLessonId".
// Main thread.
class PZLiveViewController : public WViewController {
public:
    PZLiveViewController();

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    // Hints turn with the player in full screen.
    std::shared_ptr<ui::View> hudView() override { return m_contentView ? m_contentView : view(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void dismiss() override;

private:
    void validateAndEntry();
    void alertFailedWithMsg(const std::string& message);
    void quitAlert();
    // Made on first use.
    const std::shared_ptr<PZMediaPlayerView>& mediaPlayerView();
    void setRotated(bool rotated);
    void placeContent();
    std::shared_ptr<PZAlertView> showAlert(const std::string& title, const std::string& content, const std::string& left,
                                           PZAlertView::Block leftBlock, const std::string& right, PZAlertView::Block rightBlock);

    std::string m_courseID, m_lesson, m_subLesson;
    std::shared_ptr<PZMediaPlayerView> m_mediaPlayerView;
    std::shared_ptr<ui::View> m_contentView;
    bool m_isRotated = false;
    bool m_isLive = false;
};
