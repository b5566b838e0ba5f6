#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/mark_scan.h"
#include "engine/scene.h"

namespace engine {

namespace {

// What is drawn takes every channel from 0 to 1, whatever a fade left in the colour (a
// long frame can step an alpha well past either end; the colour itself keeps the value,
// which the next fade starts from).
float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
Color drawn(Color c) { return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)}; }
Color withAlpha(Color c, float alpha) { return drawn({c.r, c.g, c.b, unit(c.a) * unit(alpha)}); }

void quadCorners(const SceneObject& o, float w, float h, Vec3 out[4]) {
    out[0] = o.transformPoint({-w / 2, -h / 2, 0});
    out[1] = o.transformPoint({w / 2, -h / 2, 0});
    out[2] = o.transformPoint({w / 2, h / 2, 0});
    out[3] = o.transformPoint({-w / 2, h / 2, 0});
}

void spriteSize(const Sprite& s, float& w, float& h) {
    w = s.widthPixels / s.pixelsPerUnit;
    h = s.heightPixels / s.pixelsPerUnit;
}

// A sprite renderer's picture: its sprite's size in world units around the object.
void addRoomSprite(DrawList& out, const SceneObject& o) {
    DrawItem& item = out.items.emplace_back();
    item.object = &o;
    item.kind = DrawItem::Kind::WorldSprite;
    item.sprite = o.sprite();
    float w, h;
    spriteSize(*o.sprite(), w, h);
    quadCorners(o, w, h, item.corners);
}

// The view camera's clip volume as the renderer projects it (a point is drawn only with
// near <= z <= far and |x|, |y| within the field of view, in camera space). A world quad
// wholly outside one of its planes puts nothing on the screen: parked views and pictures
// on the other walls are left out of the list before their objects are even looked at.
// Each test takes a ball around the quad, widened well past rounding so that only what
// is far outside goes; NaN keeps it.
struct ViewVolume {
    explicit ViewVolume(const DrawList& d) {
        const float f = 1.0f / tanHalfFov(d.fieldOfViewDegrees);
        const float fx = f / (d.viewport[2] / d.viewport[3]);
        // The side planes' unit normals in camera space are (+-fx, 0, -1) and (0, +-f, -1),
        // scaled down to length 1.
        const float nx = 1.0f / std::sqrt(fx * fx + 1), ny = 1.0f / std::sqrt(f * f + 1);
        sideX = fx * nx;
        sideXz = nx;
        sideY = f * ny;
        sideYz = ny;
        back = d.cameraRotation.transposed();
        position = d.cameraPosition;
        nearPlane = d.nearPlane;
        farPlane = d.farPlane;
    }

    // Whether a ball of `radius` around a point at (vx, vy, vz) in camera space lies
    // wholly outside the volume.
    bool outside(float vx, float vy, float vz, float radius) const {
        const float r = radius + 1e-4f * (std::abs(vx) + std::abs(vy) + std::abs(vz) + radius) + 1e-5f;
        return (vz > farPlane + r) | (vz < nearPlane - r) | (std::abs(sideX * vx) - sideXz * vz > r) |
               (std::abs(sideY * vy) - sideYz * vz > r);
    }
    // The same for a point `d` away from the camera along the world axes.
    bool outside(Vec3 d, float radius) const {
        const Vec3 v = back * d;
        return outside(v.x, v.y, v.z, radius);
    }

    Mat3 back;
    Vec3 position;
    float nearPlane, farPlane, sideX, sideXz, sideY, sideYz;
};

struct Builder {
    const Scene& scene;
    DrawList& out;
    const ViewVolume* view;  // null without a view camera: nothing is left out
    float textScale;

    bool unseen(const SceneObject& o, float w, float h) const {
        return view && view->outside(o.position() - view->position, quadReach(o.lossyScale(), w, h));
    }

    void screenRectItem(DrawItem item, const SceneObject& o) {
        float x, y, w, h;
        if (!scene.uiScreenRect(o, x, y, w, h)) return;
        item.rect[0] = x;
        item.rect[1] = y;
        item.rect[2] = w;
        item.rect[3] = h;
        item.corners[0] = {x, y, 0};
        item.corners[1] = {x + w, y, 0};
        item.corners[2] = {x + w, y + h, 0};
        item.corners[3] = {x, y + h, 0};
        out.items.push_back(item);
    }

    // One UI element, then its children, in hierarchy order.
    void element(const SceneObject& o, bool worldSpace) {
        if (!o.activeSelf()) return;
        if (const UIImage* img = o.image(); img && o.rect()) {
            const Color color = withAlpha(img->color(), img->displayAlpha());
            if (color.a > 0) {
                if (worldSpace) {
                    if (!unseen(o, o.rect()->width, o.rect()->height)) {
                        DrawItem& item = out.items.emplace_back();
                        item.object = &o;
                        item.sprite = o.sprite();
                        item.color = color;
                        item.kind = DrawItem::Kind::WorldSprite;
                        quadCorners(o, o.rect()->width, o.rect()->height, item.corners);
                    }
                } else {
                    DrawItem item;
                    item.object = &o;
                    item.sprite = o.sprite();
                    item.color = color;
                    item.kind = DrawItem::Kind::ScreenSprite;
                    screenRectItem(item, o);
                }
            }
        } else if (o.spriteRenderer && o.sprite() && o.visible && worldSpace) {
            float w, h;
            spriteSize(*o.sprite(), w, h);
            if (!unseen(o, w, h)) addRoomSprite(out, o);
        }
        if (const VideoPlayer* v = o.videoPlayer(); v && o.rect() && v->frame() >= 0 && !v->textureReleased()) {
            DrawItem item;
            item.object = &o;
            item.kind = DrawItem::Kind::Video;
            item.video = v;
            screenRectItem(item, o);
        }
        if (const UIText* t = o.text(); t && o.rect() && !t->text().empty() && t->color().a > 0) {
            DrawItem item;
            item.object = &o;
            item.kind = DrawItem::Kind::Text;
            item.text = &t->text();
            item.font = t->font;
            item.color = drawn(t->color());
            item.align = t->align;
            item.fontSize = t->fontSize * textScale;
            screenRectItem(item, o);
        }
        for (const SceneObject* c : o.children()) element(*c, worldSpace);
    }
};

// An opaque screen quad over the whole view: a plain block or an opaque sprite, drawn at
// full alpha.
bool coversView(const DrawItem& item, const Viewport& vp) {
    if (item.kind != DrawItem::Kind::ScreenSprite || item.color.a < 1.0f) return false;
    if (item.sprite && !item.sprite->opaque) return false;
    const float view[4] = {vp.x, vp.y, vp.width, vp.height};
    return spansView(item, view);
}

}  // namespace

bool spansView(const DrawItem& item, const float viewport[4]) {
    const Vec3* c = item.corners;
    const float x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
    constexpr float kSlack = 0.5f;  // pixels
    return c[0].x <= x + kSlack && c[0].y <= y + kSlack && c[2].x >= x + w - kSlack && c[2].y >= y + h - kSlack &&
           c[1].x >= x + w - kSlack && c[1].y <= y + kSlack && c[3].x <= x + kSlack && c[3].y >= y + h - kSlack;
}

void buildDrawList(const Scene& scene, DrawList& out) {
    out.items.clear();
    const Viewport& vp = scene.host().viewport;
    out.viewport[0] = vp.x;
    out.viewport[1] = vp.y;
    out.viewport[2] = vp.width;
    out.viewport[3] = vp.height;
    out.screenWidth = vp.screenWidth;
    out.screenHeight = vp.screenHeight;
    const SceneObject* cam = scene.viewCamera();
    out.hasCamera = cam != nullptr;
    if (cam) {
        out.cameraPosition = cam->position();
        out.cameraRotation = cam->worldRotation();
        out.fieldOfViewDegrees = cam->camera()->fieldOfViewDegrees;
        out.nearPlane = cam->camera()->nearPlane;
        out.farPlane = cam->camera()->farPlane;
    }
    const ViewVolume volume(out);
    const ViewVolume* view = cam ? &volume : nullptr;

    // Room sprites, back to front along the camera's forward axis. The kept positions and
    // radii leave out what lies behind the near plane or out of view in a pass without
    // branches over every object, a chunk at a time, before the few left are looked at.
    using Room = DrawList::RoomSprite;
    std::vector<Room>& room = out.roomScratch;
    room.clear();
    const std::vector<SceneObject*>& objects = scene.objects();
    const std::vector<unsigned char>& inRoom = scene.activeRoomObjects();
    const Scene::SpriteBounds& bounds = scene.spriteBounds();
    const Vec3 forward = out.cameraRotation * Vec3{0, 0, 1};
    const Vec3 eye = out.cameraPosition;
    constexpr std::size_t kChunk = 64;
    alignas(8) unsigned char keep[kChunk];
    float depths[kChunk];
    for (std::size_t first = 0; first < objects.size(); first += kChunk) {
        const std::size_t len = std::min(objects.size() - first, kChunk);
        const float *X = bounds.x.data() + first, *Y = bounds.y.data() + first, *Z = bounds.z.data() + first;
        const float* R = bounds.radius.data() + first;
        const unsigned char* in = inRoom.data() + first;
        if (cam) {
            const ViewVolume& v = volume;
            for (std::size_t k = 0; k < len; ++k) {
                const float dx = X[k] - eye.x, dy = Y[k] - eye.y, dz = Z[k] - eye.z;
                const float depth = dx * forward.x + dy * forward.y + dz * forward.z;
                const float vx = v.back.m[0][0] * dx + v.back.m[0][1] * dy + v.back.m[0][2] * dz;
                const float vy = v.back.m[1][0] * dx + v.back.m[1][1] * dy + v.back.m[1][2] * dz;
                const float vz = v.back.m[2][0] * dx + v.back.m[2][1] * dy + v.back.m[2][2] * dz;
                const bool gone = v.outside(vx, vy, vz, R[k]);
                depths[k] = depth;
                keep[k] = (in[k] != 0) & !(depth <= out.nearPlane) & !gone;
            }
        } else {
            for (std::size_t k = 0; k < len; ++k) {
                depths[k] = (X[k] - eye.x) * forward.x + (Y[k] - eye.y) * forward.y + (Z[k] - eye.z) * forward.z;
                keep[k] = in[k];
            }
        }
        forEachMarked(keep, len, [&](std::size_t k) {
            const std::size_t i = first + k;
            const SceneObject& o = *objects[i];
            if (o.spriteRenderer && o.sprite() && o.visible) room.push_back({depths[k], o.sortingOrder, i});
        });
    }
    std::sort(room.begin(), room.end(), [](const Room& a, const Room& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.order != b.order) return a.order < b.order;
        return a.index < b.index;
    });
    for (const Room& r : room) addRoomSprite(out, *objects[r.index]);

    // Canvases: camera canvases under overlay ones, each by sort order, then hierarchy.
    std::vector<const SceneObject*>& canvases = out.canvasScratch;
    canvases.clear();
    for (const SceneObject* o : scene.outerCanvases())
        if (o->activeInHierarchy()) canvases.push_back(o);
    // A stable insertion sort: a handful of canvases, and no working buffer to allocate.
    auto rank = [](const SceneObject* c) {
        return std::pair(c->canvas()->mode == CanvasMode::Overlay ? 1 : 0, c->canvas()->sortOrder);
    };
    for (std::size_t i = 1; i < canvases.size(); ++i)
        for (std::size_t j = i; j > 0 && rank(canvases[j]) < rank(canvases[j - 1]); --j)
            std::swap(canvases[j], canvases[j - 1]);
    Builder b{scene, out, view, vp.scale()};
    for (const SceneObject* c : canvases) {
        bool world = c->canvas()->mode == CanvasMode::Camera;
        for (const SceneObject* child : c->children()) b.element(*child, world);
    }

    // The banner the advertising layer shows, across the top of the view.
    if (float x, y, w, h; scene.bannerScreenRect(x, y, w, h)) {
        DrawItem& item = out.items.emplace_back();
        item.kind = DrawItem::Kind::ScreenSprite;
        item.sprite = scene.houseBanner();
        item.rect[0] = x;
        item.rect[1] = y;
        item.rect[2] = w;
        item.rect[3] = h;
        item.corners[0] = {x, y, 0};
        item.corners[1] = {x + w, y, 0};
        item.corners[2] = {x + w, y + h, 0};
        item.corners[3] = {x, y + h, 0};
    }

    // Nothing beneath an opaque screen quad over the whole view shows: leave it out (the
    // title and the video backgrounds cover the room; its sheets need not even load).
    for (std::size_t i = out.items.size(); i-- > 0;) {
        if (coversView(out.items[i], vp)) {
            out.items.erase(out.items.begin(), out.items.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

}  // namespace engine
