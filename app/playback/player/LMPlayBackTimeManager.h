#pragma once
#include <memory>
#include <string>
#include "platform/core/Observable.h"

namespace core {
class Timer;
}
namespace db {
class DatabaseQueue;
}

// The play-time counter and the store of playback positions, one per process.
// The counter adds one media second every 1/rate seconds of the run loop's clock, in every
// run-loop mode, so it keeps counting while the learner drags. Positions are kept per play
// address in the table PlayBackRecordList of LMDB.sqlite.
//   auto m = LMPlayBackTimeManager::manager();
//   m->start();  m->setIsPlaying(true);
//   m_lifetime += m->playBackTimeObservable().subscribe([](double t) { slider->setProgress(t); });
//   m->recordingPlaybackTime(m->playBackTime(), url);
// Main thread for the counter; the store's calls run on the calling thread, one at a time.
// A process reset drops the manager and its pending tick.
class LMPlayBackTimeManager : public std::enable_shared_from_this<LMPlayBackTimeManager> {
public:
    static std::shared_ptr<LMPlayBackTimeManager> manager();
    ~LMPlayBackTimeManager();

    // Counting: start schedules the next tick (none counted at once); pause cancels it;
    // stop cancels it and sets the count to 0 and isPlaying to NO.
    void start();
    void pause();
    void stop();

    float rate() const { return m_rate; }
    // From the next scheduling on; a rate that is not positive is refused.
    void setRate(float rate);
    double playBackTime() const { return m_playBackTime.get(); }
    void setPlayBackTime(double seconds) { m_playBackTime.set(seconds); }
    // "playBackTime": the count at once, then every change, each tick included.
    const core::Observable<double>& playBackTimeObservable() const { return m_playBackTime; }
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool playing) { m_isPlaying = playing; }
    bool showHistoryView() const { return m_showHistoryView; }
    void setShowHistoryView(bool shown) { m_showHistoryView = shown; }
    bool isTicking() const;

    // Positions: a row (url, 0) is added when the address has none; recording sets an existing
    // row's time; reading answers whole seconds, 0 without a row.
    void initPlaybackTimeWithUrl(const std::string& url);
    void recordingPlaybackTime(double seconds, const std::string& url);
    double readingPlaybackTimeWithUrl(const std::string& url);

private:
    LMPlayBackTimeManager();
    void openStore();
    void scheduleTick();

    bool m_isPlaying = false;
    bool m_showHistoryView = false;
    float m_rate = 1.0f;
    core::Observable<double> m_playBackTime{0.0};
    std::shared_ptr<db::DatabaseQueue> m_dbQueue;
    std::shared_ptr<core::Timer> m_tick;
};
