// Story clips on the desktop: each video player's clip, VP8 in WebM, read by our own reader
// (webm.h), decoded with libvpx on a thread of its own, two pictures ahead of the one shown,
// and turned into an RGBA texture the renderer draws. Clip files are looked up under the
// build directory (where the clip tool writes them), then the asset root.
//
// A clip that cannot be played (missing, unreadable, not a clip, or a frame that does not
// decode, or fewer frames than the scene gives it) is not shown black for its length: its
// decoder reports failed(), so that the player ends the clip at once and the story goes on
// as after Skip, and the problem is kept, once per clip file, for takeProblems().
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/services.h"
#include "render/gl_renderer.h"

namespace desktop {

class ClipVideo : public engine::VideoBackend, public render::VideoTextures {
public:
    explicit ClipVideo(std::string buildDir) : buildDir_(std::move(buildDir)) {}
    std::unique_ptr<engine::VideoDecoder> createDecoder() override;
    unsigned textureFor(const engine::VideoPlayer& player) override;

    // The clips found unplayable since the last call, one line each ("FILE: cannot play the
    // clip (REASON); going on without it"), each file once for the backend's lifetime.
    std::vector<std::string> takeProblems();
    // Whether any clip has been found unplayable.
    bool hadProblems() const { return !reported_.empty(); }

    // The decoders' (the frame thread's): notes that `file` cannot be played.
    void report(const std::string& file, const std::string& reason);

private:
    std::string buildDir_;
    std::set<std::string> reported_;
    std::vector<std::string> problems_;
};

}  // namespace desktop
