#include "platform/media/AudioSession.h"

#include "platform/core/ProcessState.h"

namespace media {

AudioSession& AudioSession::shared()
{
    static AudioSession* session = [] {
        core::ProcessState::onReset([] { *session = AudioSession(); });
        return new AudioSession();
    }();
    return *session;
}

std::optional<std::string> AudioSession::setCategory(Category category, unsigned options)
{
    m_category = category;
    m_options = options;
    return std::nullopt;
}

} // namespace media
