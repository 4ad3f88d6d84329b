#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/WDAudioOperation.h"

// The kit's audio queue: clips play one after another, each as a WDAudioOperation on one
// process-wide queue that runs one at a time. play* drops what was queued first.
//   WAudioManager::enqueueAudio("/path/a.m4a");  WAudioManager::playAudio("http://host/b.mp3");
// Main thread. Completions given with a delegate (or alone) run on the audio thread; the one
// given with a start block runs on the main queue.
class WAudioManager {
public:
    using Block = WDAudioOperation::Block;
    using Delegate = std::weak_ptr<media::AudioPlayerDelegate>;

    static std::shared_ptr<net::OperationQueue> sharedQueue();

    static std::shared_ptr<WDAudioOperation> enqueueAudio(const std::string& path, Block complete = {}, Delegate delegate = {});
    static std::shared_ptr<WDAudioOperation> enqueueAudio(const std::string& path, Block start, Block complete, Delegate delegate);
    // The completion runs on the main queue, the audio thread waiting for it.
    static std::shared_ptr<WDAudioOperation> enqueueAudio_start(const std::string& path, Block start, Block complete);

    static std::shared_ptr<WDAudioOperation> playAudio(const std::string& path, Block complete = {}, Delegate delegate = {});
    static std::shared_ptr<WDAudioOperation> playAudio_start(const std::string& path, Block start, Block complete);

    static void cancel();
};
