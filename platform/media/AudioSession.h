#pragma once
#include <optional>
#include <string>

namespace media {

// How the app's sound mixes with other sound on the device. On this platform the sound sink
// is the only output, so the session records what was asked and answers it.
//   AudioSession::shared().setCategory(AudioSession::Category::PlayAndRecord, AudioSession::DuckOthers | AudioSession::DefaultToSpeaker);
// Main thread only. A process reset returns it to the ambient default.
class AudioSession {
public:
    enum class Category { Ambient, Playback, PlayAndRecord };
    // Option bits, with the values the client passes.
    static constexpr unsigned DuckOthers = 0x2;
    static constexpr unsigned DefaultToSpeaker = 0x8;

    static AudioSession& shared();

    // Answers the error text when the category cannot be set (never here).
    std::optional<std::string> setCategory(Category category, unsigned options);
    Category category() const { return m_category; }
    unsigned categoryOptions() const { return m_options; }

private:
    Category m_category = Category::Ambient;
    unsigned m_options = 0;
};

} // namespace media
