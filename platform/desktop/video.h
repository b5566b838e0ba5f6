// Story clips on the desktop: each video player's clip, VP8 in WebM, read by our own reader
// (webm.h), decoded with libvpx on a thread of its own, two pictures ahead of the one shown,
// and turned into an RGBA texture the renderer draws. Clip files are looked up under the
// build directory (where the clip tool writes them), then the asset root. A clip that
// cannot be opened leaves the player running by its metadata.
#pragma once

#include <string>

#include "engine/services.h"
#include "render/gl_renderer.h"

namespace desktop {

class ClipVideo : public engine::VideoBackend, public render::VideoTextures {
public:
    explicit ClipVideo(std::string buildDir) : buildDir_(std::move(buildDir)) {}
    std::unique_ptr<engine::VideoDecoder> createDecoder() override;
    unsigned textureFor(const engine::VideoPlayer& player) override;

private:
    std::string buildDir_;
};

}  // namespace desktop
