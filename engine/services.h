// What a backend gives the engine beyond touches and the clock: sound output, video
// decoding, opening web addresses, and the advertising layer. Every member of Platform
// may be null: the engine then does nothing for that service (and still traces it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets.h"

namespace engine::ads {
class AdNetwork;
}

namespace engine {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts the clip once; clips already sounding go on.
    virtual void play(const SoundClip& clip) = 0;
};

// Decodes one clip for one video player.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Opens the clip; false when it cannot be played (the player then runs by metadata).
    virtual bool open(const VideoClip& clip) = 0;
    // Brings the decoded picture to `seconds` since playback began; returns the index of
    // the frame now shown (-1 while none is ready).
    virtual std::int64_t seek(double seconds) = 0;
    // Frees the render texture.
    virtual void release() = 0;
    // The clip turned out not to be playable after it opened (it cannot be read, decoded or
    // downloaded in time): the player then ends it at once, on its last frame, as if it had
    // played to its end. The backend says what failed.
    virtual bool failed() const { return false; }
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    virtual std::unique_ptr<VideoDecoder> createDecoder() = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Called only with addresses that passed isWebAddress().
    virtual void open(const std::string& address) = 0;
};

// True for an http:// or https:// address with a host and no control characters or
// spaces. Nothing else may be opened.
bool isWebAddress(std::string_view address);

struct Platform {
    AudioOutput* audio = nullptr;
    VideoBackend* video = nullptr;
    UrlOpener* urls = nullptr;
    ads::AdNetwork* ads = nullptr;  // null: the house banner
};

}  // namespace engine
