#include "tools/clipmaker/storyboard.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace clipmaker {

namespace {

constexpr float kPi = 3.14159265f;

// The art's palette.
constexpr Rgb kCream = hex(0xF2E3C6);
constexpr Rgb kWood = hex(0xA86B3C);
constexpr Rgb kDarkWood = hex(0x774A28);
constexpr Rgb kOutline = hex(0x4A3122);
constexpr Rgb kGold = hex(0xE0AE3A);
constexpr Rgb kGoldLight = hex(0xF6D27A);
constexpr Rgb kGoldDark = hex(0xB8861F);
constexpr Rgb kTeal = hex(0x2E7D78);
constexpr Rgb kPaper = hex(0xFBF6EA);
constexpr Rgb kInk = hex(0x3A2A20);
constexpr Rgb kBlack = hex(0x1E1612);
// The daylight beyond the wall door.
constexpr Rgb kDaylight = hex(0xFFF2D6);
constexpr Rgb kMoon = hex(0x9FB8E8);
constexpr Rgb kNight = {0.40f, 0.44f, 0.66f};
constexpr Rgb kWhite = {1, 1, 1};

Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

const char* const kBoxWall = "Walls[WallPlusZ]";
const char* const kDoorWall = "Walls[WallMinusZ]";
const char* const kBoxOpen = "DonateBox[Open]";
const char* const kBoxLocked = "DonateBox[Locked]";
const char* const kHand = "Hand[Empty]";
const char* const kDoorLocked = "WallDoor[Locked]";
const char* const kDoorOpen = "WallDoor[Open]";
const char* const kCodeLock = "Room[Pwlock]";
const char* const kTitle = "Title[Background]";

// Where things hang on their walls, in the wall sprite's pixels (380 x 640, origin top-left),
// as the room places them: the walls' centres are 4.95 units up, 100 pixels a unit, and the
// walls of the box and of the door are both seen face on, so no mirroring.
constexpr Vec2 kWallCentre{190, 320};
constexpr Vec2 kBoxAt{190, 375};
constexpr float kBoxScale = 0.5f;
// The coin's middle and radius as the open box's sprite draws them, in its unit square.
constexpr Vec2 kCoinInBox{0.5f, 0.44f};
constexpr float kCoinRadiusInBox = 0.125f;
constexpr Vec2 kDoorAt{190, 395};
constexpr Vec2 kCodeLockAt{295, 325};
constexpr Vec2 kWindowAt{190, 195};
// The far end of the passage behind the open door, in the door sprite's unit square.
constexpr float kFarX0 = 0.35f, kFarX1 = 0.63f, kFarY0 = 0.30f, kFarY1 = 0.81f;
// The game looks at a wall from the room's middle, 5.1 units away, through a vertical field
// of 60 degrees: this many wall pixels fill the screen's height.
const float kGameViewHeight = 2 * 510 * std::tan(kPi / 6);

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 scaled(Vec2 a, float s) { return {a.x * s, a.y * s}; }
Vec2 lerpV(Vec2 a, Vec2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
float expLerp(float a, float b, float t) { return a * std::pow(b / a, t); }
// Rises over [a, b], falls over [c, d].
float bump(float t, float a, float b, float c, float d) { return ease(t, a, b) * (1 - ease(t, c, d)); }

using Fallback = std::function<void(Canvas&, const Affine& unit, float opacity, Rgb tint)>;

Affine rotation(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0, s, c, 0};
}

// Unit-square shapes for the sprites the art build stood in a placeholder for.
void quad(Canvas& cv, const Affine& A, float x0, float y0, float x1, float y1, Rgb c, float opacity) {
    cv.fillPolygon({A({x0, y0}), A({x1, y0}), A({x1, y1}), A({x0, y1})}, c, opacity);
}

void disc(Canvas& cv, const Affine& A, Vec2 at, float radiusOfWidth, Rgb c, float opacity) {
    cv.fillCircle(A(at), radiusOfWidth * std::hypot(A.a, A.d), c, opacity);
}

void drawCoin(Canvas& cv, Vec2 at, float r, float opacity) {
    cv.fillCircle(at, r, kOutline, opacity);
    cv.fillCircle(at, r * 0.86f, kGold, opacity);
    cv.fillCircle(at, r * 0.66f, kGoldDark, opacity);
    cv.fillCircle(at, r * 0.58f, kGoldLight, opacity);
    std::vector<Vec2> star;
    for (int k = 0; k < 10; ++k) {
        float a = -kPi / 2 + k * kPi / 5, rr = (k % 2 ? 0.19f : 0.45f) * r;
        star.push_back({at.x + rr * std::cos(a), at.y + rr * std::sin(a)});
    }
    cv.fillPolygon(star, kGold, opacity);
}

void sparkle(Canvas& cv, Vec2 at, float size, Rgb c, float opacity) {
    if (size <= 0.2f || opacity <= 0) return;
    std::vector<Vec2> star;
    for (int k = 0; k < 8; ++k) {
        float a = k * kPi / 4, rr = k % 2 ? size * 0.22f : size;
        star.push_back({at.x + rr * std::cos(a), at.y + rr * std::sin(a)});
    }
    cv.fillPolygon(star, c, opacity, Blend::Add);
}

void wallFallback(Canvas& cv, const Affine& A, float o, Rgb t) {
    quad(cv, A, 0, 0, 1, 0.62f, kCream * t, o);
    quad(cv, A, 0, 0.62f, 1, 0.65f, kDarkWood * t, o);
    quad(cv, A, 0, 0.65f, 1, 0.84f, kWood * t, o);
    quad(cv, A, 0, 0.84f, 1, 1, kDarkWood * t, o);
}

void boxFallback(Canvas& cv, const Affine& A, float o, Rgb t, bool open) {
    if (open) {
        quad(cv, A, 0.1f, 0.02f, 0.9f, 0.42f, kDarkWood * t, o);
        quad(cv, A, 0.16f, 0.08f, 0.84f, 0.4f, kTeal * t, o);
        disc(cv, A, kCoinInBox, kCoinRadiusInBox, kGold * t, o);
    } else {
        quad(cv, A, 0.05f, 0.28f, 0.95f, 0.52f, kDarkWood * t, o);
    }
    quad(cv, A, 0.05f, 0.5f, 0.95f, 0.98f, kWood * t, o);
    quad(cv, A, 0.2f, 0.5f, 0.25f, 0.98f, kGold * t, o);
    quad(cv, A, 0.75f, 0.5f, 0.8f, 0.98f, kGold * t, o);
    quad(cv, A, 0.43f, 0.5f, 0.57f, 0.7f, kGold * t, o);
}

void handFallback(Canvas& cv, const Affine& A, float o, Rgb t) {
    for (int f = 0; f < 4; ++f) quad(cv, A, 0.3f + f * 0.1f, 0.12f + (f == 0 || f == 3) * 0.06f, 0.38f + f * 0.1f, 0.6f, kWood * t, o);
    quad(cv, A, 0.18f, 0.45f, 0.32f, 0.62f, kWood * t, o);
    disc(cv, A, {0.5f, 0.66f}, 0.22f, kWood * t, o);
    quad(cv, A, 0.32f, 0.78f, 0.68f, 0.95f, kDarkWood * t, o);
}

void doorFallback(Canvas& cv, const Affine& A, float o, Rgb t, bool open) {
    quad(cv, A, 0, 0, 1, 1, kDarkWood * t, o);
    if (open) {
        quad(cv, A, 0.08f, 0.04f, 0.92f, 1, kBlack * t, o);
        cv.fillPolygon({A({0.08f, 0.04f}), A({0.3f, 0.12f}), A({0.3f, 0.9f}), A({0.08f, 1})}, kWood * t, o);
    } else {
        quad(cv, A, 0.06f, 0.04f, 0.94f, 1, kWood * t, o);
        disc(cv, A, {0.8f, 0.52f}, 0.05f, kGold * t, o);
    }
}

void codeLockFallback(Canvas& cv, const Affine& A, float o, Rgb t) {
    quad(cv, A, 0, 0, 1, 1, kDarkWood * t, o);
    quad(cv, A, 0.15f, 0.1f, 0.85f, 0.28f, kTeal * t, o);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            quad(cv, A, 0.18f + c * 0.24f, 0.36f + r * 0.15f, 0.34f + c * 0.24f, 0.47f + r * 0.15f, kPaper * t, o);
}

void titleFallback(Canvas& cv, const Affine& A, float o, Rgb t) {
    quad(cv, A, 0, 0, 1, 0.8f, mix(kTeal, kBlack, 0.65f) * t, o);
    quad(cv, A, 0, 0.8f, 1, 1, kDarkWood * t, o);
    disc(cv, A, {0.5f, 0.34f}, 0.09f, kGold * t, o);
}

struct View {
    Vec2 centre = kWallCentre;
    float zoom = 1;  // 1 is the game's own view of a wall
    float angle = 0;
};

// One camera set-up over a wall: maps wall pixels to the screen and draws sprites there.
class Shot {
public:
    Shot(Canvas& cv, const SpriteStore& sprites, const View& v) : cv_(cv), sprites_(sprites) {
        scale_ = v.zoom * cv.height() / kGameViewHeight;
        Affine toCentre{1, 0, -v.centre.x, 0, 1, -v.centre.y};
        Affine zoom{scale_, 0, cv.width() / 2.0f, 0, scale_, cv.height() / 2.0f};
        world_ = zoom * rotation(v.angle) * toCentre;
    }

    Vec2 screen(Vec2 p) const { return world_(p); }
    // Screen pixels a wall pixel.
    float scale() const { return scale_; }

    // The sprite's unit square placed with its middle at `at` (wall pixels), `size` times its
    // own size, turned by `angle`.
    Affine frame(const Sprite& s, Vec2 at, Vec2 size, float angle = 0) const {
        float w = s.width * size.x, h = s.height * size.y;
        Affine unit{w, 0, -w / 2, 0, h, -h / 2};
        Affine place{1, 0, at.x, 0, 1, at.y};
        return world_ * place * rotation(angle) * unit;
    }

    Affine draw(const std::string& name, Vec2 at, Vec2 size, const Fallback& fallback, float angle = 0,
                float opacity = 1, Rgb tint = kWhite) {
        const Sprite& s = sprites_[name];
        Affine A = frame(s, at, size, angle);
        if (s.placeholder) fallback(cv_, A, opacity, tint);
        else cv_.drawTexture(s.texture, A, opacity, tint);
        return A;
    }

    void wall(const char* name, Rgb tint) { draw(name, kWallCentre, {1, 1}, wallFallback, 0, 1, tint); }

    void box(bool open, Vec2 squash, Rgb tint) {
        // Squashed about its bottom edge, where it stands.
        float h = sprites_[kBoxLocked].height * kBoxScale;
        Vec2 at{kBoxAt.x, kBoxAt.y + (1 - squash.y) * h / 2};
        draw(open ? kBoxOpen : kBoxLocked, at, scaled(squash, kBoxScale),
             [open](Canvas& cv, const Affine& A, float o, Rgb t) { boxFallback(cv, A, o, t, open); }, 0, 1, tint);
    }

    void door(bool open, Rgb tint) {
        draw(open ? kDoorOpen : kDoorLocked, kDoorAt, {1, 1},
             [open](Canvas& cv, const Affine& A, float o, Rgb t) { doorFallback(cv, A, o, t, open); }, 0, 1, tint);
        draw(kCodeLock, kCodeLockAt, {1, 1}, codeLockFallback, 0, 1, tint);
    }

    Vec2 coin() const {
        const Sprite& s = sprites_[kBoxOpen];
        return {kBoxAt.x + (kCoinInBox.x - 0.5f) * s.width * kBoxScale, kBoxAt.y + (kCoinInBox.y - 0.5f) * s.height * kBoxScale};
    }
    float coinRadius() const { return kCoinRadiusInBox * sprites_[kBoxOpen].width * kBoxScale; }

    // The coin's shine: a warm glow, slow beams and a few twinkles, `strength` 0..1.
    void shine(Vec2 at, float t, float strength, float size = 1) {
        if (strength <= 0) return;
        Vec2 c = screen(at);
        float s = scale_ * size;
        float pulse = 0.85f + 0.15f * std::sin(t * 4.2f);
        cv_.glow(c, 70 * s, kGoldLight, 0.5f * pulse * strength);
        cv_.rays(c, 60 * s, 9, t * 0.45f, kGoldLight, 0.45f * strength);
        cv_.glow(c, 22 * s, kPaper, 0.35f * strength);
        const Vec2 spots[] = {{-24, -14}, {21, -20}, {-9, -30}, {29, 4}, {-31, 6}, {8, -38}};
        for (int i = 0; i < 6; ++i) {
            float tw = std::sin(t * (3.1f + i * 0.7f) + i * 1.9f);
            if (tw > 0) sparkle(cv_, screen(add(at, scaled(spots[i], size))), 5.5f * s * tw, kPaper, strength * tw);
        }
    }

private:
    Canvas& cv_;
    const SpriteStore& sprites_;
    Affine world_;
    float scale_ = 1;
};

// --- The introduction: the coin taken at night, then waking up locked in. ---

void studyAtNight(const SpriteStore& sprites, Canvas& cv, float t) {
    float push = ease(t, 0, 2.3f);
    View v;
    v.centre = lerpV(Vec2{190, 250}, Vec2{190, 362}, push);
    v.zoom = expLerp(1.1f, 2.6f, push) * lerp(1, 0.84f, ease(t, 2.9f, 4.5f));
    v.centre.x += 2.0f * std::sin(t * 0.9f);
    v.centre.y += 1.5f * std::sin(t * 0.7f + 1);
    Shot shot(cv, sprites, v);

    const float grab = 2.8f;
    const bool taken = t >= grab;
    cv.clear(kBlack);
    shot.wall(kBoxWall, kNight);
    cv.glow(shot.screen(kWindowAt), 190 * shot.scale(), kMoon, 0.12f);

    // The lid drops shut as the coin goes and the box settles.
    float slam = taken ? 1 - ease(t, grab, grab + 0.3f) : 0;
    Vec2 squash{1 + 0.05f * slam, 1 - 0.08f * slam};
    float coinLight = taken ? 0 : 1 - ease(t, 2.5f, grab);
    shot.box(!taken, squash, mix(kNight, Rgb{1, 0.95f, 0.85f}, 0.5f * coinLight + 0.15f));

    const Vec2 coin = shot.coin();
    shot.shine(coin, t, taken ? 0 : 0.55f + 0.45f * coinLight);

    // The hand comes down from the upper right, fingers first, and leaves with the coin.
    if (t > 1.8f && t < 3.8f) {
        const Vec2 dir{-0.55f, 0.835f};
        const Vec2 away = add(coin, scaled(dir, -190));
        Vec2 tip = lerpV(away, coin, ease(t, 1.8f, 2.65f));
        if (t > 2.9f) {
            float back = clamp01((t - 2.9f) / 0.8f);
            tip = lerpV(coin, add(away, Vec2{20, -30}), back * back);
        }
        const Sprite& hand = sprites[kHand];
        float size = 0.8f * (t > 2.65f && t < 2.95f ? 1 - 0.06f * bump(t, 2.65f, 2.75f, 2.85f, 2.95f) : 1);
        float angle = std::atan2(dir.x, -dir.y);
        // The fingertips sit near the top of the sprite; put them on `tip`.
        Vec2 offset = rotation(angle)({0, (0.18f - 0.5f) * hand.height * size});
        shot.draw(kHand, {tip.x - offset.x, tip.y - offset.y}, {size, size}, handFallback, angle, 1,
                  mix(kNight, kWhite, 0.25f));
        if (taken) {
            Vec2 held = add(tip, scaled(dir, -3));
            drawCoin(cv, shot.screen(held), shot.coinRadius() * shot.scale(), 1);
            cv.glow(shot.screen(held), 30 * shot.scale(), kGoldLight, 0.35f);
        }
    }
    cv.glow(shot.screen(coin), 80 * shot.scale(), kGoldLight, 0.9f * bump(t, 2.7f, grab, grab, 3.1f));

    cv.vignette(0.6f, kBlack);
    cv.fadeTo(kBlack, 1 - ease(t, 0, 0.8f));
    cv.fadeTo(kBlack, ease(t, 3.9f, 4.7f));
}

void wakeUp(const SpriteStore& sprites, Canvas& cv, float t) {
    float settle = ease(t, 5.0f, 7.3f);
    View v;
    v.centre = lerpV(Vec2{190, 358}, kWallCentre, settle);
    v.zoom = expLerp(1.35f, 1.0f, settle);
    v.angle = 0.12f * (1 - settle);
    Shot shot(cv, sprites, v);

    Rgb tint = mix(Rgb{0.78f, 0.72f, 0.72f}, kWhite, settle);
    cv.clear(kBlack);
    shot.wall(kDoorWall, tint);
    shot.door(false, tint);

    cv.blur(14.0f * (1 - ease(t, 5.0f, 7.1f)) * cv.height() / 960.0f);
    // Eyes open halfway, blink, then open for good.
    float open = t < 5.6f ? 0.45f * ease(t, 5.0f, 5.6f)
                 : t < 5.85f ? lerp(0.45f, 0.1f, ease(t, 5.6f, 5.85f))
                             : lerp(0.1f, 1.0f, ease(t, 5.85f, 6.7f));
    cv.eyelids(open, kBlack);
    cv.vignette(0.45f * (1 - ease(t, 6.0f, 7.3f)), kBlack);
    cv.fadeTo(kBlack, 1 - ease(t, 5.0f, 6.2f));
}

void intro(const SpriteStore& sprites, Canvas& cv, float t) {
    if (t < 4.7f) studyAtNight(sprites, cv, t);
    else if (t < 5.0f) cv.clear(kBlack);
    else wakeUp(sprites, cv, t);
}

// --- The ending: the coin home again, the door open, out into the light. ---

void coinHome(const SpriteStore& sprites, Canvas& cv, float t) {
    float push = ease(t, 0, 3.0f);
    View v;
    v.centre = lerpV(Vec2{190, 330}, Vec2{190, 366}, push);
    v.zoom = expLerp(1.6f, 2.4f, push);
    Shot shot(cv, sprites, v);
    const Rgb lamp{1.0f, 0.93f, 0.80f};
    cv.clear(kBlack);
    shot.wall(kBoxWall, lamp);
    shot.box(true, {1, 1}, kWhite);
    shot.shine(shot.coin(), t, 1.0f, 1.15f);
    cv.vignette(0.4f, kInk);
    cv.fadeTo(kBlack, 1 - ease(t, 0, 0.5f));
}

void walkOut(const SpriteStore& sprites, Canvas& cv, float t) {
    float walk = clamp01((t - 3.3f) / 2.8f);
    const Sprite& door = sprites[kDoorOpen];
    const Vec2 far{kDoorAt.x + ((kFarX0 + kFarX1) / 2 - 0.5f) * door.width,
                   kDoorAt.y + ((kFarY0 + kFarY1) / 2 - 0.5f) * door.height};
    View v;
    v.zoom = expLerp(1.0f, 22.0f, walk * walk);
    v.centre = lerpV(kWallCentre, far, smoothstep(0, 0.55f, walk));
    // Steps: a gentle bob and sway, a few screen pixels whatever the zoom.
    float stepScale = cv.height() / kGameViewHeight * v.zoom;
    v.centre.y += 7.0f * walk * std::sin(walk * kPi * 7) / stepScale;
    v.angle = 0.012f * walk * std::sin(walk * kPi * 3.5f);
    Shot shot(cv, sprites, v);

    const Rgb warm{1.0f, 0.97f, 0.9f};
    cv.clear(kBlack);
    shot.wall(kDoorWall, warm);
    shot.door(true, warm);
    // Daylight at the end of the passage, brighter as it comes nearer.
    // Golden while faint, so that it never reads as grey haze.
    float light = ease(t, 3.4f, 5.0f);
    Rgb sun = mix(kGoldLight, kDaylight, light);
    Affine A = shot.frame(door, kDoorAt, {1, 1});
    quad(cv, A, kFarX0, kFarY0, kFarX1, kFarY1, sun, light);
    cv.fillPolygon({A({kFarX0, kFarY1}), A({kFarX1, kFarY1}), A({0.95f, 1}), A({0.3f, 1})}, sun, 0.3f * light,
                   Blend::Add);
    cv.glow(shot.screen(far), 60 * shot.scale(), sun, 0.6f * light);
    cv.vignette(0.35f * (1 - ease(t, 4.5f, 5.8f)), kInk);
    cv.fadeTo(kDaylight, ease(t, 5.3f, 6.2f));
}

void titleCard(const SpriteStore& sprites, Canvas& cv, float t) {
    const Sprite& s = sprites[kTitle];
    float zoom = lerp(1.08f, 1.0f, ease(t, 6.2f, 8.4f));
    float w = cv.width() * zoom, h = cv.width() * s.height / s.width * zoom;
    Affine A{w, 0, (cv.width() - w) / 2, 0, h, (cv.height() - h) / 2};
    cv.clear(kBlack);
    if (s.placeholder) titleFallback(cv, A, 1, kWhite);
    else cv.drawTexture(s.texture, A);
    cv.fadeTo(kDaylight, 1 - ease(t, 6.2f, 7.3f));
}

void ending(const SpriteStore& sprites, Canvas& cv, float t) {
    if (t < 2.4f) {
        coinHome(sprites, cv, t);
    } else if (t < 3.0f) {
        coinHome(sprites, cv, t);
        Canvas next(cv.width(), cv.height());
        walkOut(sprites, next, t);
        cv.mixWith(next, ease(t, 2.4f, 3.0f));
    } else if (t < 6.2f) {
        walkOut(sprites, cv, t);
    } else {
        titleCard(sprites, cv, t);
    }
}

}  // namespace

std::vector<std::string> storyboardSprites() {
    return {kBoxWall, kDoorWall, kBoxOpen, kBoxLocked, kHand, kDoorLocked, kDoorOpen, kCodeLock, kTitle};
}

float storyTime(Story story, double seconds, double clipSeconds) {
    const double length = story == Story::Intro ? 8.0 : 9.0;
    const double handOver = 10.0 - length;
    const double t = seconds * length / std::max(1.0, clipSeconds - handOver);
    return static_cast<float>(std::min(t, length));
}

void drawFrame(Story story, const SpriteStore& sprites, Canvas& canvas, float storyTime) {
    if (story == Story::Intro) intro(sprites, canvas, storyTime);
    else ending(sprites, canvas, storyTime);
}

std::vector<Caption> captions(Story story) {
    // Past any story's end: held to the last frame.
    constexpr float kToTheEnd = 1e9f;
    // The story's words at the foot of the picture, clear of the action in its middle; the
    // last line of the ending where the title screen shows its text, in its colour, so that
    // the review question takes its place when the game hands over.
    constexpr float kFoot = 0.8f, kTitleText = 0.344f;
    constexpr Rgb kTitleCream{1, 0.93f, 0.8f};
    if (story == Story::Intro)
        return {
            // The box shining in the night, until the hand is about to take the coin.
            {"This is Tavo's\ngolden coin.", 0.5f, 2.3f, 0.042f, kFoot, kPaper},
            // The hand leaving with it, into the dark.
            {"One night,\nit was stolen!", 3.05f, 4.35f, 0.042f, kFoot, kPaper},
            // The eyes opening on the locked door: the player is Tavo.
            {"You are Tavo.", 6.0f, kToTheEnd, 0.05f, kFoot, kPaper},
        };
    return {
        {"The golden coin\nis home again!", 0.5f, 2.2f, 0.042f, kFoot, kPaper},
        // On the title card's sign, as it comes out of the daylight.
        {"You escaped!", 7.0f, kToTheEnd, 0.066f, kTitleText, kTitleCream, false},
    };
}

float captionOpacity(const Caption& c, float t) {
    constexpr float kFade = 0.25f;
    return ease(t, c.from - kFade, c.from) * (1 - ease(t, c.to, c.to + kFade));
}

SafeArea captionSafeArea(int width, int height) {
    return {0.1f * width, 0.1f * height, 0.9f * width, 0.9f * height};
}

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// A rounded box: the corners' quarter circles, eight points each.
std::vector<Vec2> roundedBox(float x0, float y0, float x1, float y1, float r) {
    std::vector<Vec2> pts;
    const Vec2 centres[4] = {{x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}};
    for (int corner = 0; corner < 4; ++corner)
        for (int k = 0; k <= 8; ++k) {
            float a = -kPi / 2 + (corner + k / 8.0f) * kPi / 2;
            pts.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
        }
    return pts;
}

void drawCaption(const Caption& c, float opacity, const Font& font, Canvas& cv) {
    const SafeArea safe = captionSafeArea(cv.width(), cv.height());
    const std::vector<std::string> text = lines(c.text);
    float size = c.size * cv.height();
    // The plate's margin around the words, in text heights; without a plate, the halo's.
    const float padShare = c.plate ? 0.45f : 0.06f;
    float widest = 0;
    for (const std::string& l : text) widest = std::max(widest, font.width(l, size));
    // A line too long for the safe area is set smaller rather than cut.
    if (widest + 2 * padShare * size > safe.x1 - safe.x0) {
        float k = (safe.x1 - safe.x0) / (widest + 2 * padShare * size);
        size *= k;
        widest *= k;
    }
    const float ascent = font.ascent(size), lineHeight = (ascent + font.descent(size)) * 1.12f;
    const float block = lineHeight * text.size();
    const float top = c.middle * cv.height() - block / 2;

    // A soft dark plate under the words keeps them readable over the night and the daylight.
    const float pad = padShare * size, unit = cv.height() / 960.0f;
    const float x0 = (cv.width() - widest) / 2 - pad, x1 = (cv.width() + widest) / 2 + pad;
    const float y0 = top - 0.35f * pad, y1 = top + block + 0.35f * pad;
    if (c.plate) cv.fillPolygon(roundedBox(x0, y0, x1, y1, 0.5f * pad), kBlack, 0.45f * opacity);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const float w = font.width(text[i], size);
        const Coverage shape = font.line(text[i], {(cv.width() - w) / 2, top + i * lineHeight + ascent}, size);
        cv.fillCoverage(spread(shape, 2.5f * unit), kBlack, 0.8f * opacity);
        cv.fillCoverage(shape, c.colour, opacity);
    }
}

}  // namespace

void drawCaptions(Story story, const Font& font, Canvas& canvas, float storyTime) {
    for (const Caption& c : captions(story))
        if (float o = captionOpacity(c, storyTime); o > 0) drawCaption(c, o, font, canvas);
}

}  // namespace clipmaker
