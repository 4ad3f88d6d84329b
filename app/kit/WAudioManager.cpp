/*
 * Plays audio clips in order through one process-local operation queue of width one, with every
 * entry point asserting the main thread. Each enqueue builds a WDAudioOperation, attaches the
 * start block, completion and delegate, then adds it to the queue. The play forms cancel
 * everything queued first, so the new clip is next.
 */
#include "app/kit/WAudioManager.h"

#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ProcessState.h"

std::shared_ptr<net::OperationQueue> WAudioManager::sharedQueue()
{
    LM_ASSERT_MAIN();
    struct AudioQueue {
        // Created on first access in the process and reused after that; a width of 1 makes clips
        // run one at a time.
        std::shared_ptr<net::OperationQueue> queue = net::OperationQueue::create(1);
    };
    return core::ProcessLocal<AudioQueue>::get().queue;
}

std::shared_ptr<WDAudioOperation> WAudioManager::enqueueAudio(const std::string& path, Block complete, Delegate delegate)
{
    LM_ASSERT_MAIN();
    return enqueueAudio(path, {}, std::move(complete), std::move(delegate));
}

std::shared_ptr<WDAudioOperation> WAudioManager::enqueueAudio(const std::string& path, Block start, Block complete, Delegate delegate)
{
    LM_ASSERT_MAIN();
    auto op = WDAudioOperation::create(path);
    op->setStartBlock(std::move(start));
    op->setCompletion(std::move(complete));
    op->setDelegate(std::move(delegate));
    sharedQueue()->addOperation(op);
    return op;
}

std::shared_ptr<WDAudioOperation> WAudioManager::enqueueAudio_start(const std::string& path, Block start, Block complete)
{
    LM_ASSERT_MAIN();
    Block onMain;
    // The wrapped completion blocks the audio thread with a synchronous main-queue dispatch until
    // it returns. A missing completion stays empty instead of being wrapped.
    if (complete)
        onMain = [complete = std::move(complete)] { core::DispatchQueue::mainQueue().sync(complete); };
    return enqueueAudio(path, std::move(start), std::move(onMain), {});
}

std::shared_ptr<WDAudioOperation> WAudioManager::playAudio(const std::string& path, Block complete, Delegate delegate)
{
    LM_ASSERT_MAIN();
    cancel();
    return enqueueAudio(path, std::move(complete), std::move(delegate));
}

std::shared_ptr<WDAudioOperation> WAudioManager::playAudio_start(const std::string& path, Block start, Block complete)
{
    LM_ASSERT_MAIN();
    cancel();
    return enqueueAudio_start(path, std::move(start), std::move(complete));
}

void WAudioManager::cancel()
{
    LM_ASSERT_MAIN();
    sharedQueue()->cancelAllOperations();
}
