#include "game/register.h"

#include "game/frame/game_manager.h"
#include "game/frame/sound_script.h"
#include "game/frame/touch_manager.h"
#include "game/inventory/items_main.h"

namespace game {

void registerScripts(engine::ScriptRegistry& r) {
    r.add<TouchManager>("TouchManager");
    r.add<GameManager>("GameManager");
    r.add<SoundScript>("SoundScript");
    r.add<ItemsMain>("ItemsMain");
}

const engine::ScriptRegistry& scripts() {
    static const engine::ScriptRegistry registry = [] {
        engine::ScriptRegistry r;
        registerScripts(r);
        return r;
    }();
    return registry;
}

}  // namespace game
