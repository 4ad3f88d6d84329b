/*
 * Plays one clip for a serial audio queue: main opens a player for a local file, or starts a
 * download for an address beginning with "http" and plays the downloaded file once it arrives.
 * Every way out (played, download failed, unreadable, cancelled) meets end, which guards itself so
 * it acts only once: it runs the completion on the shared audio thread and then posts finish to
 * the main queue. cancel marks the operation and posts the stop of the player and download to the
 * main queue, where both live.
 */
#include "app/kit/WDAudioOperation.h"

#include "platform/core/Crypto.h"
#include "platform/core/Guard.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"

namespace {
bool isRemote(const std::string& path)
{
    // A prefix test: rfind from position 0 matches only at the start, so "https" addresses count
    // as remote too.
    return path.rfind("http", 0) == 0;
}
} // namespace

std::shared_ptr<WDAudioOperation> WDAudioOperation::create(std::string audioPath)
{
    return std::shared_ptr<WDAudioOperation>(new WDAudioOperation(std::move(audioPath)));
}

WThread& WDAudioOperation::sharedThread()
{
    // Made on first use and never destroyed, so it stays usable until the process exits.
    static WThread* thread = new WThread();
    return *thread;
}

std::shared_ptr<media::AudioPlayer> WDAudioOperation::player()
{
    // Without a path there is nothing to open, and main then ends at once.
    if (m_audioPath.empty())
        return nullptr;
    if (isRemote(m_audioPath)) {
        // The download is kept but not started; main starts it.
        m_download = downloadTask();
        return nullptr;
    }
    auto player = media::AudioPlayer::create(m_audioPath);
    // The player may be null for a file that cannot be opened; only a real player gets this
    // operation as its delegate.
    if (player)
        player->setDelegate(std::static_pointer_cast<WDAudioOperation>(shared_from_this()));
    return player;
}

std::shared_ptr<net::DownloadOperation> WDAudioOperation::downloadTask()
{
    // Named by a digest of the address: any address makes a plain file name in our folder.
    const auto target = core::Paths::caches() / "audio_downloads" / core::Crypto::sha1Hex(m_audioPath);
    // The clip is saved at the digest-named target in the caches folder.
    auto download = net::DownloadOperation::create(net::HttpRequest::get(m_audioPath), target, false);
    // Both callbacks are guarded by a weak reference, so neither runs once the operation is gone.
    auto weak = weakSelf<WDAudioOperation>();
    download->setCompletion(
        core::guarded(weak, [this](const std::shared_ptr<net::DownloadOperation>& op) { playDownloaded(op->targetPath()); }),
        core::guarded(weak, [this](const std::shared_ptr<net::DownloadOperation>&, const net::Error&) {
            // Nothing to play: the queue goes on.
            end();
        }));
    return download;
}

void WDAudioOperation::playDownloaded(const std::filesystem::path& file)
{
    // A cancel that came during the download still ends the operation without playing.
    if (isCancelled())
        return end();
    m_player = media::AudioPlayer::create(file);
    if (!m_player) {
        core::log(core::LogLevel::Warning, "audio: the downloaded clip cannot be played");
        return end();
    }
    m_player->setDelegate(std::static_pointer_cast<WDAudioOperation>(shared_from_this()));
    m_player->play();
}

void WDAudioOperation::main()
{
    // Keeps the operation alive until main returns, even if the start block or end drops the
    // queue's reference.
    auto keep = shared_from_this();
    if (m_startBlock)
        m_startBlock();
    // Checked after the start block, so a cancel made inside that block is honoured before
    // anything plays.
    if (isCancelled())
        return end();
    m_player = player();
    if (m_player)
        m_player->play();
    else if (m_download)
        m_download->start();
    else
        end(); // a clip that cannot be opened ends at once, without playing
}

void WDAudioOperation::cancel()
{
    // Only the first cancel goes on; later calls return here.
    if (!markCancelled())
        return;
    // The teardown runs on the main queue, where the player and the download live, so cancel may
    // be called from any thread.
    core::RunLoop::main().post([self = std::static_pointer_cast<WDAudioOperation>(shared_from_this())] {
        if (self->m_player)
            self->m_player->stop();
        if (self->m_download)
            self->m_download->cancel();
        self->end();
    });
}

void WDAudioOperation::audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully)
{
    auto keep = shared_from_this();
    // The delegate hears of the finish before end runs the completion, on success and on failure
    // alike.
    if (auto d = m_delegate.lock())
        d->audioPlayerDidFinishPlaying(player, successfully);
    end();
}

void WDAudioOperation::end()
{
    // Cancel, a failed download and the player's finish can all reach here; only the first call
    // does anything.
    if (m_ended)
        return;
    m_ended = true;
    // Taken out of the member, so the completion is released and cannot run a second time.
    auto completion = std::exchange(m_completion, {});
    auto self = std::static_pointer_cast<WDAudioOperation>(shared_from_this());
    sharedThread().perform(
        [self, completion = std::move(completion), pending = core::PendingWork::start("audio operation end")]() mutable {
            // The completion runs on the audio thread, and only then is finish posted to the main
            // queue; the pending-work token goes along with it until finish.
            if (completion)
                completion();
            // Handed over whole, so the last reference (and the player with it) goes on the main thread.
            core::RunLoop::main().post([self = std::move(self), pending = std::move(pending)] { self->finish(); });
        },
        false);
}
