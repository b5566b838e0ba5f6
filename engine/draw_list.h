// What a frame shows, in draw order, for any renderer: room sprites as world-space quads
// (back to front), then camera-canvas elements as world-space quads in hierarchy order,
// then overlay-canvas elements as screen quads, texts and video pictures, then the banner.
// World quads wholly outside the view camera's clip volume (parked close-ups, the other
// walls) are left out: the renderer would clip them away whole.
// Built from the scene once a frame after it has run; holds no GPU state.
#pragma once

#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/math.h"

namespace engine {

class Scene;

struct DrawItem {
    enum class Kind {
        WorldSprite,  // `corners` are world points; drawn through the view camera
        ScreenSprite, // `corners` are screen pixels (origin bottom-left), z unused
        Text,         // `rect` in screen pixels; `text`, `fontSize` in screen pixels
        Video,        // `rect` in screen pixels; the player's picture
    };
    Kind kind = Kind::WorldSprite;
    const Sprite* sprite = nullptr;  // null: a plain colour block
    Vec3 corners[4];                 // bottom-left, bottom-right, top-right, top-left
    Color color;                     // colour times display alpha
    float rect[4] = {0, 0, 0, 0};    // x, y, width, height
    const std::string* text = nullptr;  // the UI text's own string, valid until the scene runs again
    const Font* font = nullptr;
    float fontSize = 0;
    TextAlign align = TextAlign::Center;
    const VideoPlayer* video = nullptr;
    const SceneObject* object = nullptr;
};

struct DrawList {
    // The view camera's world position and rotation, the vertical field of view in degrees
    // and the clip planes, for WorldSprite items.
    Vec3 cameraPosition;
    Mat3 cameraRotation;
    float fieldOfViewDegrees = 60, nearPlane = 0.05f, farPlane = 200;
    bool hasCamera = false;
    // The letterboxed viewport in screen pixels.
    float viewport[4] = {0, 0, 1080, 1920};
    float screenWidth = 1080, screenHeight = 1920;
    std::vector<DrawItem> items;

    // Working storage kept between frames, so that building allocates nothing once warm.
    struct RoomSprite {
        float depth;
        int order;
        std::size_t index;  // in the scene's objects()
    };
    std::vector<RoomSprite> roomScratch;
    std::vector<const SceneObject*> canvasScratch;
};

// Fills `out` (reusing its storage) with what the scene shows now.
void buildDrawList(const Scene& scene, DrawList& out);

// Whether a screen item's quad reaches every edge of the view (x, y, width, height in
// screen pixels), to half a pixel.
bool spansView(const DrawItem& item, const float viewport[4]);

}  // namespace engine
