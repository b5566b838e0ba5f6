#include "engine/draw_list.h"

#include <algorithm>

#include "engine/scene.h"

namespace engine {

namespace {

Color withAlpha(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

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
DrawItem roomSprite(const SceneObject& o) {
    DrawItem item;
    item.object = &o;
    item.kind = DrawItem::Kind::WorldSprite;
    item.sprite = o.sprite();
    float w, h;
    spriteSize(*o.sprite(), w, h);
    quadCorners(o, w, h, item.corners);
    return item;
}

struct Builder {
    const Scene& scene;
    DrawList& out;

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
        out.items.push_back(std::move(item));
    }

    // One UI element, then its children, in hierarchy order.
    void element(const SceneObject& o, bool worldSpace) {
        if (!o.activeSelf()) return;
        if (const UIImage* img = o.image(); img && o.rect()) {
            DrawItem item;
            item.object = &o;
            item.sprite = o.sprite();
            item.color = withAlpha(img->color(), img->displayAlpha());
            if (item.color.a > 0) {
                if (worldSpace) {
                    item.kind = DrawItem::Kind::WorldSprite;
                    quadCorners(o, o.rect()->width, o.rect()->height, item.corners);
                    out.items.push_back(std::move(item));
                } else {
                    item.kind = DrawItem::Kind::ScreenSprite;
                    screenRectItem(std::move(item), o);
                }
            }
        } else if (o.spriteRenderer && o.sprite() && o.visible && worldSpace) {
            out.items.push_back(roomSprite(o));
        }
        if (const VideoPlayer* v = o.videoPlayer(); v && o.rect() && v->frame() >= 0 && !v->textureReleased()) {
            DrawItem item;
            item.object = &o;
            item.kind = DrawItem::Kind::Video;
            item.video = v;
            screenRectItem(std::move(item), o);
        }
        if (const UIText* t = o.text(); t && o.rect() && !t->text().empty() && t->color().a > 0) {
            DrawItem item;
            item.object = &o;
            item.kind = DrawItem::Kind::Text;
            item.text = &t->text();
            item.font = t->font;
            item.color = t->color();
            item.align = t->align;
            item.fontSize = t->fontSize * scene.host().viewport.scale();
            screenRectItem(std::move(item), o);
        }
        for (const SceneObject* c : o.children()) element(*c, worldSpace);
    }
};

// An opaque screen quad over the whole view: a plain block or an opaque sprite, drawn at
// full alpha.
bool coversView(const DrawItem& item, const Viewport& vp) {
    if (item.kind != DrawItem::Kind::ScreenSprite || item.color.a < 1.0f) return false;
    if (item.sprite && !item.sprite->opaque) return false;
    const Vec3* c = item.corners;
    constexpr float kSlack = 0.5f;  // pixels
    return c[0].x <= vp.x + kSlack && c[0].y <= vp.y + kSlack && c[2].x >= vp.x + vp.width - kSlack &&
           c[2].y >= vp.y + vp.height - kSlack && c[1].x >= vp.x + vp.width - kSlack && c[1].y <= vp.y + kSlack &&
           c[3].x <= vp.x + kSlack && c[3].y >= vp.y + vp.height - kSlack;
}

}  // namespace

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

    // Room sprites, back to front along the camera's forward axis.
    using Room = DrawList::RoomSprite;
    std::vector<Room>& room = out.roomScratch;
    room.clear();
    const auto& objects = scene.objects();
    Vec3 forward = out.cameraRotation * Vec3{0, 0, 1};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = *objects[i];
        if (!o.spriteRenderer || !o.sprite() || !o.visible || o.enclosingCanvas() || !o.activeInHierarchy()) continue;
        float depth = dot(o.position() - out.cameraPosition, forward);
        if (cam && depth <= out.nearPlane) continue;
        room.push_back({depth, o.sortingOrder, i});
    }
    std::sort(room.begin(), room.end(), [](const Room& a, const Room& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.order != b.order) return a.order < b.order;
        return a.index < b.index;
    });
    for (const Room& r : room) out.items.push_back(roomSprite(*objects[r.index]));

    // Canvases: camera canvases under overlay ones, each by sort order, then hierarchy.
    std::vector<const SceneObject*>& canvases = out.canvasScratch;
    canvases.clear();
    for (const SceneObject* o : objects)
        if (o->canvas() && o->activeInHierarchy() && (!o->parent() || !o->parent()->enclosingCanvas())) canvases.push_back(o);
    std::stable_sort(canvases.begin(), canvases.end(), [](const SceneObject* a, const SceneObject* b) {
        auto rank = [](const SceneObject* c) {
            return std::pair(c->canvas()->mode == CanvasMode::Overlay ? 1 : 0, c->canvas()->sortOrder);
        };
        return rank(a) < rank(b);
    });
    Builder b{scene, out};
    for (const SceneObject* c : canvases) {
        bool world = c->canvas()->mode == CanvasMode::Camera;
        for (const SceneObject* child : c->children()) b.element(*child, world);
    }

    // The banner the advertising layer shows, across the top of the view.
    const ads::BannerState& banner = scene.host().banner;
    if (banner.shown && scene.houseBanner()) {
        const Sprite& s = *scene.houseBanner();
        float h = vp.width * s.heightPixels / std::max(1.0f, s.widthPixels);
        float y = banner.position == ads::AdPosition::Top ? vp.y + vp.height - h : vp.y;
        DrawItem item;
        item.kind = DrawItem::Kind::ScreenSprite;
        item.sprite = &s;
        item.rect[0] = vp.x;
        item.rect[1] = y;
        item.rect[2] = vp.width;
        item.rect[3] = h;
        item.corners[0] = {vp.x, y, 0};
        item.corners[1] = {vp.x + vp.width, y, 0};
        item.corners[2] = {vp.x + vp.width, y + h, 0};
        item.corners[3] = {vp.x, y + h, 0};
        out.items.push_back(std::move(item));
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
