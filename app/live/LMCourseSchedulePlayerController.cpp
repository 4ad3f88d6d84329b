/*
 * Plays a bought course's recorded lessons one at a time above a table of the course's teachers
 * and schedule. initWithNavigatorURL takes the rows, teachers, starting lesson, title and
 * completion callback from the query, and viewDidLoad puts a teachers row above the schedule rows.
 * fetchInfo plays the starting lesson. Selecting a lesson switches m_playingItem and plays it;
 * selecting a chapter folds or unfolds it. Each switch, pause, resume and dismissal updates the
 * lesson items' play status, which the course detail shares.
 */
#include "app/live/LMCourseSchedulePlayerController.h"

#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/Classes/Courses/LMLessonModel.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMLivePlayback.h"
#include "app/playback/player/LMMediaPlayer.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMCourseSchedulePlayerController);
LM_REGISTER_CLASS(WTableViewCell, LMPlayerTeacherCell);

namespace {

// Each teacher button is 40 wide by 60 high, the first 14 points from the left and the next 24
// points further on.
constexpr double kTeacherWidth = 40, kTeacherHeight = 60, kTeacherLeft = 14, kTeacherGap = 24;

} // namespace

// MARK: teachers row

TeacherButton::TeacherButton()
{
    imageView()->setFrame({0, 0, 40, 40});
    // A radius of half the 40-point side makes the photo round.
    imageView()->layer().setCornerRadius(20);
    nameLabel()->setTextColor(WColorWithHex(0x09BC64));
}

void TeacherButton::layoutSubviews()
{
    ui::Control::layoutSubviews();
    // Reapplied after the base layout so the photo keeps its 40 by 40 frame at the top left.
    imageView()->setFrame({0, 0, 40, 40});
    nameLabel()->sizeToFit();
    // The name sits 8 points below the photo, centred on x = 20, the photo's centre.
    Sizes::setTop(*nameLabel(), 40 + 8);
    Sizes::setCenterX(*nameLabel(), 20);
}

LMPlayerTeacherCell::LMPlayerTeacherCell()
{
    setBackgroundColor(ui::Color::white());
    contentView()->setBackgroundColor(ui::Color::white());
    m_bottomLine = std::make_shared<ui::Layer>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->layer().addSublayer(m_bottomLine);
}

void LMPlayerTeacherCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    // Cells are reused, so the previous row's buttons come off before the new ones go in.
    for (const auto& button : m_teacherButtons)
        button->removeFromSuperview();
    m_teacherButtons.clear();
    auto row = std::dynamic_pointer_cast<LMPlayerTeacherItem>(item);
    if (row)
        for (const auto& teacher : row->teachers) {
            auto button = std::make_shared<TeacherButton>();
            button->setTeacher(teacher);
            contentView()->addSubview(button);
            m_teacherButtons.push_back(button);
        }
    setNeedsLayout();
}

void LMPlayerTeacherCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect box = contentView()->bounds();
    double left = kTeacherLeft;
    for (const auto& button : m_teacherButtons) {
        // Example: in an 80-high row the buttons start at y = 10, the first at x = 14 and the
        // second at x = 14 + 64 = 78.
        button->setFrame({left, (box.height() - kTeacherHeight) / 2, kTeacherWidth, kTeacherHeight});
        left += kTeacherWidth + kTeacherGap;
    }
    // The line is one device pixel thick; at scale 2 that is 0.5 points.
    const double pixel = 1 / ui::Screen::main().scale();
    m_bottomLine->setFrame({0, box.height() - pixel, box.width(), pixel});
}

// MARK: screen

void LMCourseSchedulePlayerController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    LMReplayViewController::initWithNavigatorURL(url, query);
    const core::Value& title = core::at(query, "title");
    // A title that is not text gives an empty subtitle.
    setSubTitle(title.type() == core::Value::Type::Text ? title.text() : std::string());
    if (auto rows = core::at(query, "courseInfos").object<Rows>())
        m_courseInfos = *rows;
    if (auto teachers = core::at(query, "teachers").object<std::vector<std::shared_ptr<LMTeacher>>>())
        m_teachers = *teachers;
    // May be null, in which case playItem does nothing.
    m_playingItem = core::at(query, "playingItem").object<LMCourseScheduleLessonItem>();
    m_complete = core::at(query, "complete").callback<void()>();
}

void LMCourseSchedulePlayerController::viewDidLoad()
{
    LMReplayViewController::viewDidLoad();
    prepareView(false);
    auto teachersRow = std::make_shared<LMPlayerTeacherItem>();
    teachersRow->teachers = m_teachers;
    // The teachers row always comes first, even with no teachers.
    Rows rows{teachersRow};
    rows.insert(rows.end(), m_courseInfos.begin(), m_courseInfos.end());
    setOneDItems(rows);
}

void LMCourseSchedulePlayerController::fetchInfo()
{
    LM_ASSERT_MAIN();
    // A screen that is already closed starts nothing.
    if (!closed())
        playItem();
}

void LMCourseSchedulePlayerController::playItem()
{
    LM_ASSERT_MAIN();
    if (!m_playingItem)
        return;
    setTitle(m_playingItem->title);
    wNavigationItem()->setTitle(m_playingItem->title);
    const auto& lesson = m_playingItem->lesson;
    // A lesson item without a lesson plays an empty address with no record info.
    setRecordInfo(lesson ? lesson->recordInfo : nullptr);
    setInTitle(m_playingItem->title);
    m_playingItem->setPlayStatus(LMLessonPlayStatus::Playing);
    play(lesson ? lesson->videoUrl : std::string());
}

void LMCourseSchedulePlayerController::playerControl()
{
    LM_ASSERT_MAIN();
    auto player = playback().mediaPlayer();
    if (!player)
        return;
    // The status set is the state after this toggle: a playing lesson is marked paused, anything
    // else playing.
    const bool playing = player->playbackState() == media::PlaybackState::Playing;
    if (m_playingItem)
        m_playingItem->setPlayStatus(playing ? LMLessonPlayStatus::Paused : LMLessonPlayStatus::Playing);
    if (playing)
        playback().pause();
    else
        playback().resume(true);
}

void LMCourseSchedulePlayerController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& driver)
{
    LM_ASSERT_MAIN();
    // Pull to refresh is disabled here, so any trigger is finished at once.
    driver.didFinishRefreshing();
}

void LMCourseSchedulePlayerController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper& driver) { driver.didFinishLoadMore(); }

void LMCourseSchedulePlayerController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                                       const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    if (auto chapter = std::dynamic_pointer_cast<LMCourseScheduleHeaderItem>(object)) {
        if (auto section = oneDItems())
            chapter->toggleIn(section->items, tableView, 0);
    } else if (auto lesson = std::dynamic_pointer_cast<LMCourseScheduleLessonItem>(object)) {
        // Selecting the lesson already playing does nothing, so it does not restart.
        if (lesson == m_playingItem)
            return;
        // The previous lesson is marked idle before the switch, so only one lesson shows as
        // playing.
        if (m_playingItem)
            m_playingItem->setPlayStatus(LMLessonPlayStatus::NotPlaying);
        m_playingItem = lesson;
        playItem();
    }
}

void LMCourseSchedulePlayerController::_dismiss()
{
    LM_ASSERT_MAIN();
    // Once closed, a repeated dismissal neither resets the status nor calls the callback again.
    if (closed())
        return;
    if (m_playingItem)
        m_playingItem->setPlayStatus(LMLessonPlayStatus::NotPlaying);
    if (m_complete)
        m_complete();
    LMReplayViewController::_dismiss();
}
