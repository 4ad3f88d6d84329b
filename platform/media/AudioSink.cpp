/*
 * Opening a sink always yields a NullAudioSink here.
 */
#include "platform/media/AudioSink.h"

namespace media {

std::unique_ptr<AudioSink> AudioSink::open()
{
    return std::make_unique<NullAudioSink>();
}

} // namespace media
