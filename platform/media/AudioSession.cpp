/*
 * Records the category and options asked of the shared session and reports no failure.
 */
#include "platform/media/AudioSession.h"

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"

namespace media {

AudioSession& AudioSession::shared()
{
    return core::ProcessLocal<AudioSession>::get();
}

std::optional<std::string> AudioSession::setCategory(Category category, unsigned options)
{
    LM_ASSERT_MAIN();
    m_category = category;
    m_options = options;
    return std::nullopt;
}

} // namespace media
