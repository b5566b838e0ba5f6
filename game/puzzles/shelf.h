// The shelf: DoorMain holds the puzzle flags that tie the four doors to the five finds
// behind them; Door drives a door (locked, closed and unlocked, open); the five shelf
// finds (one design, five sets of constants) show while their door is open and go into
// the item bar when tapped.
#pragma once

#include "engine/field_types.h"

class ItemsMain;

class DoorMain : public engine::Script {
public:
    bool door01unlock = false;
    bool door02unlock = false;
    bool door03unlock = false;
    bool door04unlock = false;
    bool bookGet = false;
    bool wireGet = false;
    bool flashlightGet = false;
    bool pwpaperGet = false;
    bool pwpaper2Get = false;
    bool bookCheckShow = false;
    bool flashlightCheckShow = false;
    bool pwpaperCheckShow = false;
    bool wireCheckShow = false;
    bool pwpaper2CheckShow = false;

    static void describe(engine::ClassBuilder<DoorMain>& c);
};

class Door : public engine::Script {
public:
    const engine::Sprite* unlock01 = nullptr;
    const engine::Sprite* open01 = nullptr;
    const engine::Sprite* unlock02 = nullptr;
    const engine::Sprite* open02 = nullptr;
    const engine::Sprite* unlock03 = nullptr;
    const engine::Sprite* open03 = nullptr;
    const engine::Sprite* unlock04 = nullptr;
    const engine::Sprite* open04 = nullptr;
    ::DoorMain* DoorMainScript = nullptr;

    static void describe(engine::ClassBuilder<Door>& c);

private:
    void OnTouchUp();
};

// The constants of one shelf find.
struct ShelfFindConstants {
    const char* door;      // the door's child name, also the name of the first field
    const char* doorPath;  // the door from the find: "../door2"
    const engine::Sprite* Door::*doorOpen;  // the door's open sprite, which the find must share
    bool ::DoorMain::*checkShow;
    bool ::DoorMain::*taken;
    engine::Vec3 offset;  // from the door's position
    int item;
    engine::SceneObject* ::ItemsMain::*inspection;
    engine::SceneObject* ::ItemsMain::*parks;  // the other door-4 find's inspection object, or null
    const char* comment;
};

class ShelfFind : public engine::Script {
public:
    engine::SceneObject* door = nullptr;  // dumped under the door's name
    const engine::Sprite* open = nullptr;
    ::DoorMain* DoorMainScript = nullptr;

    // The check, while the door has raised this find's check flag.
    void update() override;

protected:
    explicit ShelfFind(const ShelfFindConstants& constants) : constants_(constants) {}
    // The frame's check, apart from the test every frame makes (kept cheap).
    [[gnu::noinline]] void check();
    void OnTouchUp();
    template <class T>
    static void describeFind(engine::ClassBuilder<T>& c, const ShelfFindConstants& constants);

private:
    const ShelfFindConstants& constants_;
};

#define ESCAPE_ROOM_SHELF_FIND(Name)                             \
    class Name : public ShelfFind {                              \
    public:                                                      \
        Name();                                                  \
        static void describe(engine::ClassBuilder<Name>& c);    \
    };

ESCAPE_ROOM_SHELF_FIND(pwpaperShelf)
ESCAPE_ROOM_SHELF_FIND(bookShelf)
ESCAPE_ROOM_SHELF_FIND(flashlightShelf)
ESCAPE_ROOM_SHELF_FIND(lineShelf)
ESCAPE_ROOM_SHELF_FIND(pwpaper2Shelf)

#undef ESCAPE_ROOM_SHELF_FIND
