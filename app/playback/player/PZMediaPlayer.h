#pragma once
#include "app/playback/player/LMMediaPlayer.h"

// The older twin of LMMediaPlayer, behaving alike in every point; the older player view makes it.
class PZMediaPlayer final : public LMMediaPlayer {
public:
    static std::shared_ptr<PZMediaPlayer> create(const std::string& url, const media::Options& options)
    {
        return make<PZMediaPlayer>(url, options);
    }
};
