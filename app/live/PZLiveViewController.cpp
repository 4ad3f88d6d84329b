/*
 * Plays one lesson of a live room. validateAndEntry asks PZLiveManager whether the lesson is live,
 * then either plays the recording address or enters the room and plays the stream address that
 * comes back. All views sit in one content view. When the player's isRotated signal fires,
 * setRotated turns that view a quarter turn, and placeContent and viewDidLayoutSubviews refit the
 * player and navigation bar to the swapped size. A failure to enter offers a retry that starts
 * again from validation. dismiss pauses playback and asks before leaving the room.
 */
#include "app/live/PZLiveViewController.h"

#include <cmath>

#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIViewController+Navigation.h"
#include "app/kit/WHelpers.h"
#include "app/live/PZLiveManager.h"
#include "app/playback/player/PZMediaPlayerView.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"

LM_REGISTER_CLASS(ui::ViewController, PZLiveViewController);

namespace {

// Text, integer and real values all come back as text, so an id sent as a number still works; a
// value of any other type gives an empty string.
std::string queryText(const core::ValueMap& query, const char* key)
{
    const core::Value& v = core::at(query, key);
    return v.type() == core::Value::Type::Text || v.type() == core::Value::Type::Integer || v.type() == core::Value::Type::Real ? v.text() : std::string();
}

} // namespace

PZLiveViewController::PZLiveViewController() { setTitle("直播间"); }

void PZLiveViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    m_courseID = queryText(query, "courseId");
    m_lesson = queryText(query, "lessonId");
    m_subLesson = queryText(query, "subLessonId");
}

const std::shared_ptr<PZMediaPlayerView>& PZLiveViewController::mediaPlayerView()
{
    LM_ASSERT_MAIN();
    if (!m_mediaPlayerView) {
        m_mediaPlayerView = PZMediaPlayerView::create();
        // The player starts unturned; only its own isRotated signal later reports a turn.
        m_mediaPlayerView->setIsRotated(false);
    }
    return m_mediaPlayerView;
}

void PZLiveViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    const auto weak = weakSelf<PZLiveViewController>();
    view()->setBackgroundColor(WColorWithGray(240));
    m_contentView = std::make_shared<ui::View>(view()->bounds());
    m_contentView->setBackgroundColor(ui::Color::clear());
    view()->addSubview(m_contentView);
    // The bar is added before the player, so it stays covered until it is brought to the front at
    // the end of viewDidLoad.
    if (pzNavigationBar()) {
        m_contentView->addSubview(pzNavigationBar());
        pzNavigationBar()->setBackgroundImage(Stretch::imageWithColor(WColorWithHexAlpha(0x209C61, 0.8)));
    }
    m_contentView->addSubview(mediaPlayerView());
    // Validation starts before the rotation subscription. Its callback is guarded by the weak
    // self, so it does nothing once the controller is gone.
    validateAndEntry();
    // The subscription lives as long as m_lifetime, and each reported turn goes through
    // setRotated.
    m_lifetime += mediaPlayerView()->isRotated().subscribe(core::guarded(weak, [this](bool rotated) { setRotated(rotated); }));
    if (pzNavigationBar())
        m_contentView->bringSubviewToFront(pzNavigationBar().get());
}

void PZLiveViewController::setRotated(bool rotated)
{
    // The flag is set first because both the animation block and the next layout pass read it.
    m_isRotated = rotated;
    const auto weak = weakSelf<PZLiveViewController>();
    ui::View::animate(0.5, core::guarded(weak, [this] {
        m_contentView->setTransform(m_isRotated ? ui::AffineTransform::rotation(M_PI_2) : ui::AffineTransform::identity());
        placeContent();
    }));
    // The relayout this asks for resizes the player and the bar for the new orientation.
    view()->setNeedsLayout();
}

void PZLiveViewController::placeContent()
{
    // A turned view's frame is not its size: turned a quarter, the content's own width runs
    // along the screen's height.
    const ui::Rect screen = view()->bounds();
    m_contentView->setCenter(screen.center());
    // For a 375 by 667 screen, the turned content gets bounds of 667 by 375, centred on the
    // screen, so after the quarter turn it covers the screen exactly.
    m_contentView->setBounds(m_isRotated ? ui::Rect{0, 0, screen.height(), screen.width()} : ui::Rect{0, 0, screen.width(), screen.height()});
}

void PZLiveViewController::viewDidLayoutSubviews()
{
    WViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has made the content view; nothing is placed then.
    if (!m_contentView)
        return;
    placeContent();
    const ui::Rect inside = m_contentView->bounds();
    if (m_isRotated) {
        // Turned, the player fills the whole content view, 667 by 375 in the example above.
        mediaPlayerView()->setFrame(inside);
    } else {
        // Upright, the player spans the screen width at 16:9: a width of 375 points gives 375 × 9
        // / 16 = 210.9375 points of height.
        const double w = view()->bounds().width();
        mediaPlayerView()->setFrame({0, 0, w, w * 9 / 16});
    }
    // The bar always spans the content width; it is 44 points tall when turned and 64 when
    // upright.
    if (pzNavigationBar())
        pzNavigationBar()->setFrame({0, 0, inside.width(), m_isRotated ? 44.0 : 64.0});
}

void PZLiveViewController::validateAndEntry()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<PZLiveViewController>();
    PZLiveManager::sharedInstance()->validateRoom(
        m_courseID, m_lesson, m_subLesson,
        core::guarded(weak, [this, weak](bool live, const auto&, const std::optional<std::string>& record, const std::optional<std::string>& error) {
            // The live flag is recorded before any early return, because alertFailedWithMsg picks
            // its log event names from it.
            m_isLive = live;
            mediaPlayerView()->setIsLive(live);
            if (error) {
                // A validation error is only shown as a hint; this path offers no retry.
                showHint(*error, 1);
                return;
            }
            if (!live) {
                // When the lesson is not live, the recording address plays, or an empty address
                // when none came back.
                mediaPlayerView()->playURLString(record.value_or(""));
                return;
            }
            // When the lesson is live, entering the room yields the stream address. A failure here
            // opens the retry alert, whose retry starts again from validation.
            PZLiveManager::sharedInstance()->entryRoom(
                m_courseID, m_lesson, m_subLesson,
                core::guarded(weak, [this](const std::optional<std::string>& stream, const auto&, const std::optional<std::string>& failure) {
                    if (failure)
                        alertFailedWithMsg(*failure);
                    else
                        mediaPlayerView()->playURLString(stream.value_or(""));
                }));
        }));
}

std::shared_ptr<PZAlertView> PZLiveViewController::showAlert(const std::string& title, const std::string& content, const std::string& left,
                                                             PZAlertView::Block leftBlock, const std::string& right,
                                                             PZAlertView::Block rightBlock)
{
    // The alert goes on the root view, not the content view, so it does not turn with the player.
    auto alert = std::make_shared<PZAlertView>();
    alert->setTitle(title);
    alert->setContent(content);
    alert->setTitle1(left);
    alert->setTitle2(right);
    alert->setBlock1(std::move(leftBlock));
    alert->setBlock2(std::move(rightBlock));
    view()->addSubview(alert);
    return alert;
}

void PZLiveViewController::alertFailedWithMsg(const std::string& message)
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<PZLiveViewController>();
    // Both log event names depend on whether the room was live when validation last answered.
    PZLogManager::log(std::string(m_isLive ? "LiveNoNetworkBox" : "RecordNoNetworkBox"));
    // The left button has an empty block; the right one retries the whole validation and entry.
    showAlert("错误提示", message, "取消", {}, "重试", core::guarded(weak, [this] {
                  PZLogManager::log(std::string(m_isLive ? "LiveNoNetworkConfirmBtn" : "RecordNoNetworkConfirmBtn"));
                  validateAndEntry();
              }));
}

void PZLiveViewController::quitAlert()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<PZLiveViewController>();
    // Cancel resumes the playback that dismiss paused.
    showAlert("确认退出", "确定要退出直播间？", "取消", core::guarded(weak, [this] { mediaPlayerView()->resume(); }), "确定",
              core::guarded(weak, [this] {
                  PZLiveManager::sharedInstance()->leaveRoom(m_courseID, m_lesson, m_subLesson);
                  // The base class's dismiss is called by name, because this class's own override
                  // would only show this alert again.
                  WViewController::dismiss();
              }));
}

void PZLiveViewController::dismiss()
{
    LM_ASSERT_MAIN();
    // Playback pauses while the confirmation is up; leaving happens only through the alert's
    // confirm button.
    mediaPlayerView()->pause();
    quitAlert();
}
