/*
 * Builds one playback engine per player and sends commands and queries on to it. The engine comes
 * from the process-local factory when one is installed, and from makeFFmpegEngine otherwise. Once
 * initialised, the player is the engine's client: engine callbacks become NotificationCenter posts
 * sent by the player, and frames go to the player's VideoView. engineFrameShape also sizes those
 * frames from the view's last draw. Until an init succeeds, every command does nothing and every
 * query answers its empty value.
 */
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include "platform/core/Assert.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
extern "C" {
#include <libavutil/log.h>
}

namespace media {

namespace {

// Which engine players are built on; a test's choice ends with its process state.
core::LockedValue<MediaPlayer::EngineFactory>& factoryState()
{
    return core::ProcessLocal<core::LockedValue<MediaPlayer::EngineFactory>>::get();
}

// Runs during static initialisation, so FFmpeg stays silent until setLogReport(true) raises its
// level to warnings.
std::atomic<bool> g_logReport{false};
const bool g_quietByDefault = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

const std::string kFileScheme = "file://";

} // namespace

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer()
{
    if (m_engine) {
        // The client is detached before shutdown, so nothing the engine reports while stopping
        // reaches a player that is being destroyed.
        m_engine->setClient(nullptr);
        m_engine->shutdown();
    }
}

void MediaPlayer::setEngineFactory(EngineFactory factory)
{
    factoryState().set(std::move(factory));
}

// FFmpeg's own reports go to the log while the switch is on, and nowhere otherwise.
void MediaPlayer::setLogReport(bool on)
{
    g_logReport = on;
    av_log_set_level(on ? AV_LOG_WARNING : AV_LOG_QUIET);
    av_log_set_callback(on ? [](void* avcl, int level, const char* fmt, va_list args) {
        // With the level at AV_LOG_WARNING, only warnings and more severe messages pass;
        // lower-priority messages have larger level numbers.
        if (level > av_log_get_level())
            return;
        char line[1024];
        // Starting at 1 asks av_log_format_line2 to prefix the line with the context's name.
        int prefix = 1;
        av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix);
        std::string text(line);
        // FFmpeg lines end in newlines, but each core::log call takes a single line.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        core::log(core::LogLevel::Warning, "media: " + text);
    } : av_log_default_callback);
}
bool MediaPlayer::logReport() { return g_logReport; }

bool MediaPlayer::initWithContentURL(const std::string& url, const Options& options)
{
    LM_ASSERT_MAIN();
    if (url.rfind(kFileScheme, 0) == 0)
        return initWithContentURLString(url.substr(kFileScheme.size()), options);
    return initWithContentURLString(url, options);
}

bool MediaPlayer::initWithContentURLString(const std::string& url, const Options& options)
{
    LM_ASSERT_MAIN();
    // A player keeps its first engine; a second init answers false and changes nothing.
    if (m_engine)
        return false;
    const EngineFactory factory = factoryState().get();
    auto engine = factory ? factory(url, options) : makeFFmpegEngine(url, options);
    if (!engine)
        return false;
    // The player's state is set only once an engine exists. The view takes a scaling mode chosen
    // before init.
    m_url = url;
    m_engine = std::move(engine);
    m_engine->setClient(this);
    m_view = std::make_shared<VideoView>();
    m_view->setScalingMode(m_scalingMode);
    return true;
}

void MediaPlayer::prepareToPlay()
{
    LM_ASSERT_MAIN();
    if (m_engine)
        m_engine->prepareToPlay();
}

void MediaPlayer::play()
{
    LM_ASSERT_MAIN();
    if (m_engine)
        m_engine->play();
}

void MediaPlayer::pause()
{
    LM_ASSERT_MAIN();
    if (m_engine)
        m_engine->pause();
}

void MediaPlayer::stop()
{
    LM_ASSERT_MAIN();
    if (m_engine)
        m_engine->stop();
}

void MediaPlayer::shutdown()
{
    LM_ASSERT_MAIN();
    if (m_engine)
        m_engine->shutdown();
}

bool MediaPlayer::isPreparedToPlay() const { return m_engine && m_engine->isPreparedToPlay(); }
double MediaPlayer::currentPlaybackTime() const { return m_engine ? m_engine->currentPlaybackTime() : 0; }
void MediaPlayer::setCurrentPlaybackTime(double seconds)
{
    LM_ASSERT_MAIN();
    // Non-finite times such as NaN or infinity are dropped rather than passed to the engine.
    if (m_engine && std::isfinite(seconds))
        m_engine->setCurrentPlaybackTime(seconds);
}
double MediaPlayer::duration() const { return m_engine ? m_engine->duration() : 0; }
double MediaPlayer::playableDuration() const { return m_engine ? m_engine->playableDuration() : 0; }
float MediaPlayer::currentPlaybackRate() const { return m_engine ? m_engine->currentPlaybackRate() : 0; }
void MediaPlayer::setCurrentPlaybackRate(float rate)
{
    LM_ASSERT_MAIN();
    // A rate of zero, a negative rate or NaN is ignored; pausing goes through pause().
    if (m_engine && std::isfinite(rate) && rate > 0)
        m_engine->setCurrentPlaybackRate(rate);
}
PlaybackState MediaPlayer::playbackState() const { return m_engine ? m_engine->playbackState() : PlaybackState::Stopped; }
int MediaPlayer::loadState() const { return m_engine ? m_engine->loadState() : LoadState::Unknown; }
std::string MediaPlayer::error() const { return m_engine ? m_engine->error() : std::string(); }

void MediaPlayer::setScalingMode(ScalingMode mode)
{
    LM_ASSERT_MAIN();
    // The mode is stored even without a view, so that a later init applies it.
    m_scalingMode = mode;
    if (m_view)
        m_view->setScalingMode(mode);
}

void MediaPlayer::enginePreparedToPlay()
{
    if (logReport())
        core::log("media: prepared, duration " + std::to_string(duration()) + " s");
    core::NotificationCenter::defaultCenter().post(kPreparedToPlayDidChangeNotification, this);
}

void MediaPlayer::engineLoadStateChanged()
{
    core::NotificationCenter::defaultCenter().post(kLoadStateDidChangeNotification, this);
}

void MediaPlayer::enginePlaybackStateChanged()
{
    core::NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MediaPlayer::engineFinished(FinishReason reason, const std::string& error)
{
    if (logReport())
        core::log("media: finished, reason " + std::to_string(int(reason)) + (error.empty() ? "" : ": " + error));
    core::UserInfo info;
    // The reason travels as its number. The "error" key is present only when there is error text.
    info["reason"] = core::Value(int(reason));
    if (!error.empty())
        info["error"] = core::Value(error);
    core::NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, std::move(info));
}

void MediaPlayer::enginePresentFrame(PictureMaker picture)
{
    // The picture is still unmade here; the view makes it when it next needs it.
    if (m_view)
        m_view->setFramePicture(std::move(picture));
}

EngineClient::FrameShape MediaPlayer::engineFrameShape(int sw, int sh) const
{
    if (!m_view)
        return {};
    m_view->setSourceSize(sw, sh);
    // Before the view's first draw, drawnScale is 0, so the main screen's density is used instead.
    const double scale = m_view->drawnScale() > 0 ? m_view->drawnScale() : ui::Screen::main().scale();
    ui::Rect r = VideoView::fit(sw, sh, m_view->bounds(), m_scalingMode);
    // With no scaling, or an empty fit, frames keep the source's pixel size.
    if (m_scalingMode == ScalingMode::None || r.size.width <= 0)
        return {sw, sh, m_view->drawnQuarterTurns()};
    // The nearest even width: the scaler's vector paths take no odd one (it costs them five times
    // as much), and the view still draws a picture within a pixel of its place pixel for pixel.
    return {2 * int(std::lround(r.size.width * scale / 2)), int(std::lround(r.size.height * scale)), m_view->drawnQuarterTurns()};
}

} // namespace media
