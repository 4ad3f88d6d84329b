#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/WThread.h"
#include "platform/media/AudioPlayer.h"
#include "platform/net/DownloadOperation.h"
#include "platform/net/Operation.h"

// One clip of the audio queue: a local file, or an "http" address downloaded first. It plays the
// clip and ends when the clip has played, failed, could not be opened or was cancelled; its
// completion then runs once on the audio thread (WThread), after which the queue moves on.
//   auto op = WDAudioOperation::create("/path/ding.m4a");
//   op->setCompletion([] { ... });  queue->addOperation(op);
// The player and the download live on the main thread; cancel() may be called from any thread.
class WDAudioOperation : public net::Operation, public media::AudioPlayerDelegate {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<WDAudioOperation> create(std::string audioPath);
    // The audio thread, made and started on first use.
    static WThread& sharedThread();

    const std::string& audioPath() const { return m_audioPath; }
    void setStartBlock(Block block) { m_startBlock = std::move(block); }
    void setCompletion(Block block) { m_completion = std::move(block); }
    // Told when the clip has played; held weakly.
    void setDelegate(std::weak_ptr<media::AudioPlayerDelegate> delegate) { m_delegate = std::move(delegate); }

    // A player of the local file (this operation its delegate), or null: for an "http" address
    // the download is made and kept instead.
    std::shared_ptr<media::AudioPlayer> player();
    const std::shared_ptr<media::AudioPlayer>& currentPlayer() const { return m_player; }
    const std::shared_ptr<net::DownloadOperation>& currentDownload() const { return m_download; }

    void cancel() override;
    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;

protected:
    explicit WDAudioOperation(std::string audioPath) : m_audioPath(std::move(audioPath)) {}
    void main() override;

private:
    std::shared_ptr<net::DownloadOperation> downloadTask();
    void playDownloaded(const std::filesystem::path& file);
    // Runs the completion once on the audio thread, then lets the queue go on.
    void end();

    std::string m_audioPath;
    Block m_startBlock;
    Block m_completion;
    std::weak_ptr<media::AudioPlayerDelegate> m_delegate;
    std::shared_ptr<media::AudioPlayer> m_player;
    std::shared_ptr<net::DownloadOperation> m_download;
    bool m_ended = false;
};
