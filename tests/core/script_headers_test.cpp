// A script's header brings only the JSON library's declarations: whoever includes the
// game's scripts (other scripts, the hint chain, tools, tests) does not compile the whole
// library again. The full library comes with engine/fields.h, in the scripts' sources.
#include <gtest/gtest.h>

#include "game/ads/ads_manager.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/core/touch_manager.h"
#include "game/hints/hint_button.h"
#include "game/inventory/item_bar.h"
#include "game/inventory/item_return.h"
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

#ifdef INCLUDE_NLOHMANN_JSON_HPP_
constexpr bool kWholeJsonLibrary = true;
#else
constexpr bool kWholeJsonLibrary = false;
#endif

TEST(ScriptHeaders, TakeOnlyTheJsonDeclarations) {
    EXPECT_FALSE(kWholeJsonLibrary) << "a header of game/ includes nlohmann/json.hpp (through engine/fields.h?)";
}
