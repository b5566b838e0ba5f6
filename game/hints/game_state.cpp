/*
 * Answers questions about the game from a parsed JSON dump, without touching the live scene. The
 * constructor indexes the dumped objects by path, object() looks one up, and the other queries
 * build on it or on field(). A missing object or field yields a neutral value such as false, 0 or
 * an empty string, so callers can ask without checking first.
 */
#include "game/hints/game_state.h"

#include <algorithm>
#include <cmath>

#include "game/hints/puzzle_chain.h"

namespace game {

using namespace room;

// byPath_ holds pointers into dump_, so the dump must not be altered once it is indexed. If a path
// occurs twice, the later object wins.
GameState::GameState(Json dump) : dump_(std::move(dump)) {
    if (dump_.contains("objects"))
        for (const Json& o : dump_["objects"]) byPath_[o["path"].get<std::string>()] = &o;
}

const Json* GameState::object(std::string_view path) const {
    auto it = byPath_.find(std::string(path));
    return it == byPath_.end() ? nullptr : it->second;
}

bool GameState::active(std::string_view path) const {
    const Json* o = object(path);
    return o && (*o)["activeInHierarchy"].get<bool>();
}

std::string GameState::sprite(std::string_view path) const {
    const Json* o = object(path);
    return o && (*o)["sprite"].is_string() ? (*o)["sprite"].get<std::string>() : std::string();
}

std::optional<ScreenPoint> GameState::screen(std::string_view path) const {
    const Json* o = object(path);
    if (!o || !(*o)["activeInHierarchy"].get<bool>() || !o->contains("screen")) return std::nullopt;
    const Json& s = (*o)["screen"];
    return ScreenPoint{static_cast<int>(std::lround(s[0].get<float>())), static_cast<int>(std::lround(s[1].get<float>()))};
}

float GameState::x(std::string_view path) const {
    // An absent object reads as 0, which room::parked takes as not parked.
    const Json* o = object(path);
    return o ? (*o)["position"][0].get<float>() : 0.0f;
}

const Json& GameState::script(std::string_view path, std::string_view cls) const {
    // A static empty object lets the function return a reference even when there is no script.
    static const Json none = Json::object();
    const Json* o = object(path);
    if (!o || !o->contains("scripts")) return none;
    const Json& s = (*o)["scripts"];
    auto it = s.find(cls);
    return it == s.end() ? none : *it;
}

int GameState::yaw() const {
    const Json* o = object(kCamObj);
    if (!o) return 0;
    long y = std::lround((*o)["euler"][1].get<double>());
    // The second addition handles negative angles: -90 % 360 is -90, plus 360 is 270.
    return static_cast<int>(((y % 360) + 360) % 360);
}

bool GameState::inInnerRoom() const { return field<bool>(kWallDoor, "wallDoor", "isInRoom"); }

std::vector<int> GameState::items() const { return field<std::vector<int>>(kItemsMain, "ItemsMain", "items"); }

int GameState::pressedSlot() const { return field<int>(kItemsMain, "ItemsMain", "pressedItem"); }

int GameState::selectedItem() const {
    std::vector<int> list = items();
    int p = pressedSlot();
    // Slots count from 1 and the list from 0: with two items held, slot 2 gives list[1] and slot 3
    // gives 0.
    return p >= 1 && p <= static_cast<int>(list.size()) ? list[p - 1] : 0;
}

bool GameState::has(int item) const { return slotOf(item) != 0; }

int GameState::slotOf(int item) const {
    std::vector<int> list = items();
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

std::string GameState::comment() const {
    const Json* o = object("/HUD/Comment");
    return o && o->contains("text") ? (*o)["text"].get<std::string>() : std::string();
}

}  // namespace game
