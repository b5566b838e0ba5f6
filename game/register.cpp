#include "game/register.h"

#include "game/frame/game_manager.h"
#include "game/frame/sound_script.h"
#include "game/frame/touch_manager.h"
#include "game/inventory/items_main.h"
#include "game/room/close_up.h"
#include "game/room/passage.h"
#include "game/room/wall_turning.h"

namespace game {

void registerScripts(engine::ScriptRegistry& r) {
    r.add<TouchManager>("TouchManager");
    r.add<GameManager>("GameManager");
    r.add<SoundScript>("SoundScript");
    r.add<ItemsMain>("ItemsMain");
    r.add<CamObj>("CamObj");
    r.add<Navigate>("Navigate");
    r.add<locationScript>("locationScript");
    r.add<Keyholder>("Keyholder");
    r.add<PWBox>("PWBox");
    r.add<Pwlock>("Pwlock");
    r.add<Plant>("Plant");
    r.add<Donatebox>("Donatebox");
    r.add<Obj_return>("Obj_return");
    r.add<wallDoor>("wallDoor");
    r.add<roomBack>("roomBack");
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
