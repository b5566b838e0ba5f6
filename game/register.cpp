/*
 * Fills a script registry with the game's script classes, pairing each C++ type with a string
 * name. registerScripts adds them to whatever registry the caller passes, while scripts() builds
 * one shared registry on first use and hands out that same one afterwards.
 */
#include "game/register.h"

#include "game/ads/ads_manager.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/touch_manager.h"
#include "game/hints/hint_button.h"
#include "game/inventory/item_return.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/book_torch_hand.h"
#include "game/puzzles/code_lock.h"
#include "game/puzzles/keys.h"
#include "game/puzzles/password_box.h"
#include "game/puzzles/shelf.h"
#include "game/puzzles/wire_poles.h"
#include "game/room/close_up.h"
#include "game/room/passage.h"
#include "game/room/wall_turning.h"
#include "game/story/coin_box.h"
#include "game/story/menu.h"
#include "game/story/title.h"
#include "game/story/video.h"

namespace game {

// The string is what ties a type to its name in the scene file, so renaming a class in C++ must
// leave its string alone unless the scenes change too. A new script class needs its own line here
// to be part of the registry.
void registerScripts(engine::ScriptRegistry& r) {
    r.add<TouchManager>("TouchManager");
    r.add<GameManager>("GameManager");
    r.add<SoundScript>("SoundScript");
    r.add<ItemsMain>("ItemsMain");
    r.add<CamObj>("CamObj");
    r.add<Navigate>("Navigate");
    r.add<locationScript>("locationScript");
    // The close-up openers are added one by one; their shared base CloseUpOpener is not, as it
    // only lends them helpers.
    r.add<Keyholder>("Keyholder");
    r.add<PWBox>("PWBox");
    r.add<Pwlock>("Pwlock");
    r.add<Plant>("Plant");
    r.add<Donatebox>("Donatebox");
    r.add<Obj_return>("Obj_return");
    r.add<wallDoor>("wallDoor");
    r.add<roomBack>("roomBack");
    r.add<Items>("Items");
    r.add<ItemReturn>("ItemReturn");
    r.add<DoorMain>("DoorMain");
    r.add<Door>("Door");
    // The five shelf finds are registered as separate types although they share ShelfFind's
    // behaviour, because each is built with its own constants.
    r.add<pwpaperShelf>("pwpaperShelf");
    r.add<bookShelf>("bookShelf");
    r.add<flashlightShelf>("flashlightShelf");
    r.add<lineShelf>("lineShelf");
    r.add<pwpaper2Shelf>("pwpaper2Shelf");
    r.add<obj_book>("obj_book");
    r.add<obj_flashlight>("obj_flashlight");
    r.add<hand>("hand");
    r.add<Obj_key>("Obj_key");
    r.add<key1Shelf>("key1Shelf");
    r.add<key2box>("key2box");
    r.add<key4plant>("key4plant");
    r.add<NumDisplay>("NumDisplay");
    r.add<obj_pwlock_n>("obj_pwlock_n");
    r.add<obj_pwlock_enter>("obj_pwlock_enter");
    r.add<obj_pwlock_return>("obj_pwlock_return");
    r.add<Wire>("Wire");
    r.add<Pole>("Pole");
    r.add<ShelfBox>("ShelfBox");
    r.add<Obj_PWBox_Screw>("Obj_PWBox_Screw");
    r.add<Obj_PWBox_button>("Obj_PWBox_button");
    r.add<Obj_PWBox_no>("Obj_PWBox_no");
    r.add<Obj_PWBox_open>("Obj_PWBox_open");
    r.add<Obj_PWBox_return>("Obj_PWBox_return");
    r.add<Obj_PWBox_unlock>("Obj_PWBox_unlock");
    r.add<screw>("screw");
    r.add<startButton>("startButton");
    r.add<PlayVideo>("PlayVideo");
    r.add<obj_donateBox>("obj_donateBox");
    r.add<menuScript>("menuScript");
    r.add<muteButton>("muteButton");
    r.add<HintButton>("HintButton");
    r.add<ExitScript>("ExitScript");
    r.add<adsManager>("adsManager");
}

const engine::ScriptRegistry& scripts() {
    // A function-local static: the lambda runs once, on the first call, and the language makes
    // that initialization thread-safe. Filling a local registry first lets the shared one be
    // const.
    static const engine::ScriptRegistry registry = [] {
        engine::ScriptRegistry r;
        registerScripts(r);
        return r;
    }();
    return registry;
}

}  // namespace game
