// The game's state as one dump (the replay runner's --dump-at document), read by object
// path: what the puzzle chain decides from, for the hints in the game and for the
// autoplayer alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/script.h"

namespace game {

using engine::Json;

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

class GameState {
public:
    GameState() = default;
    explicit GameState(Json dump);

    std::uint64_t frame() const { return dump_.value("frame", std::uint64_t{0}); }
    const Json* object(std::string_view path) const;  // null when absent
    bool active(std::string_view path) const;         // active in the hierarchy
    std::string sprite(std::string_view path) const;  // "" without one
    std::optional<ScreenPoint> screen(std::string_view path) const;
    // Position in world units; parked objects stand far out (999, 9999, 99).
    float x(std::string_view path) const;
    // A script's dumped fields; an empty object when the script is absent.
    const Json& script(std::string_view path, std::string_view cls) const;
    template <class T>
    T field(std::string_view path, std::string_view cls, std::string_view name, T otherwise = T{}) const {
        const Json& s = script(path, cls);
        auto it = s.find(name);
        return it == s.end() || it->is_null() ? otherwise : it->template get<T>();
    }

    // The rig's yaw rounded to whole degrees in [0, 360).
    int yaw() const;
    bool inInnerRoom() const;
    std::vector<int> items() const;
    int pressedSlot() const;
    int selectedItem() const;  // 0 when none (also a selected empty slot)
    bool has(int item) const;
    int slotOf(int item) const;  // 1-based, 0 when not held
    std::string comment() const;

    const Json& dump() const { return dump_; }

private:
    Json dump_;
    std::unordered_map<std::string, const Json*> byPath_;
};

}  // namespace game
