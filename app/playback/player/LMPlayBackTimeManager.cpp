/*
 * Keeps a per-process play-time counter and a SQLite table of positions per address. manager()
 * builds the single instance once, through the private constructor, and opens the store. If the
 * database cannot be opened, m_dbQueue stays null, every store call returns without effect, and
 * reading gives 0. The counter is a chain of one-shot timers: scheduleTick arms one, and its
 * firing clears m_tick, adds one second and arms the next, so m_tick is set only while a tick is
 * pending.
 */
#include "app/playback/player/LMPlayBackTimeManager.h"

#include <cmath>
#include "app/Classes/Courses/LMDatabase.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace {

constexpr const char* kTableExists = "select name from sqlite_master where type = 'table' and name = 'PlayBackRecordList'";
constexpr const char* kCreateTable = "create table PlayBackRecordList (url text, time timestamp)";
constexpr const char* kRowExists = "select time from PlayBackRecordList where url = ?";
constexpr const char* kInsert = "insert into PlayBackRecordList (url, time) values (?, 0)";
constexpr const char* kUpdate = "update PlayBackRecordList set time = ? where url = ?";
constexpr const char* kSelect = "select * from PlayBackRecordList where url = ? limit 1";

} // namespace

std::shared_ptr<LMPlayBackTimeManager> LMPlayBackTimeManager::manager()
{
    return core::ProcessLocal<core::LazyShared<LMPlayBackTimeManager>>::get().get([] {
        auto manager = std::shared_ptr<LMPlayBackTimeManager>(new LMPlayBackTimeManager());
        manager->openStore();
        return manager;
    });
}

LMPlayBackTimeManager::LMPlayBackTimeManager() = default;

LMPlayBackTimeManager::~LMPlayBackTimeManager()
{
    if (m_tick)
        m_tick->invalidate();
}

void LMPlayBackTimeManager::openStore()
{
    auto opened = LMDatabase::open();
    if (!opened) {
        core::log(core::LogLevel::Warning, "playback positions: cannot open the database: " + opened.error().message);
        return;
    }
    m_dbQueue = opened.value();
    m_dbQueue->inDatabase([](db::Database& db) {
        auto found = db.query(kTableExists);
        // The table is created only when the lookup succeeds and finds nothing; a failed lookup
        // leaves it uncreated.
        if (found && found.value().empty())
            db.execute(kCreateTable);
    });
}

bool LMPlayBackTimeManager::isTicking() const { return m_tick && m_tick->isValid(); }

void LMPlayBackTimeManager::start()
{
    LM_ASSERT_MAIN();
    // Cancelling first keeps at most one pending tick, however often start is called.
    pause();
    scheduleTick();
}

void LMPlayBackTimeManager::pause()
{
    if (m_tick)
        m_tick->invalidate();
    m_tick = nullptr;
}

void LMPlayBackTimeManager::stop()
{
    pause();
    m_isPlaying = false;
    setPlayBackTime(0);
}

void LMPlayBackTimeManager::setRate(float rate)
{
    if (std::isfinite(rate) && rate > 0)
        m_rate = rate;
}

void LMPlayBackTimeManager::scheduleTick()
{
    // The interval is worked out in single precision, as the rate is held.
    double delay = double(1.0f / m_rate);
    // At rate 2 each tick waits 0.5 s. The delay is read at each scheduling, so a rate change
    // applies from the next tick.
    m_tick = core::Timer::schedule(delay, false, core::guarded(weak_from_this(), [this](core::Timer&) {
        m_tick = nullptr;
        setPlayBackTime(playBackTime() + 1);
        scheduleTick();
    }), core::Mode::Common);
}

void LMPlayBackTimeManager::initPlaybackTimeWithUrl(const std::string& url)
{
    if (!m_dbQueue)
        return;
    m_dbQueue->inDatabase([&](db::Database& db) {
        auto rows = db.query(kRowExists, {url});
        // Only an absent row gets the (url, 0) insert, so repeated calls add no duplicates; a
        // failed query inserts nothing.
        if (rows && rows.value().empty())
            db.execute(kInsert, {url});
    });
}

void LMPlayBackTimeManager::recordingPlaybackTime(double seconds, const std::string& url)
{
    if (!m_dbQueue || !std::isfinite(seconds))
        return;
    // This is an update alone, so an address with no row from initPlaybackTimeWithUrl records
    // nothing.
    m_dbQueue->inDatabase([&](db::Database& db) { db.execute(kUpdate, {seconds, url}); });
}

double LMPlayBackTimeManager::readingPlaybackTimeWithUrl(const std::string& url)
{
    if (!m_dbQueue)
        return 0;
    double seconds = 0;
    m_dbQueue->inDatabase([&](db::Database& db) {
        auto rows = db.query(kSelect, {url});
        if (rows && !rows.value().empty()) {
            // Whole seconds, cut toward zero, as a 64-bit integer read of the stored value.
            double stored = rows.value().front().real("time");
            if (std::isfinite(stored))
                seconds = std::trunc(std::clamp(stored, -9.2e18, 9.2e18));
        }
    });
    return seconds;
}
