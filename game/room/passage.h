// The inner-room passage: the open wall door (wallDoor) walks the main camera along z
// into the inner room, the way-back control (roomBack) walks it out; each walk fades to
// black, jumps through the wall while black, fades back in and stops at a fixed spot.
#pragma once

#include "engine/field_types.h"
#include "engine/routine.h"

class CamObj;
class roomBack;

class wallDoor : public engine::Script {
public:
    const engine::Sprite* unlock = nullptr;
    engine::SceneObject* MainCamera = nullptr;
    engine::UIImage* blackScreen = nullptr;
    ::roomBack* roomBackScript = nullptr;
    bool isMove = false;
    bool toBlack = false;
    bool fromBlack = false;
    bool isMoving = false;
    bool isInRoom = false;
    engine::UIButton* leftButton = nullptr;
    engine::UIButton* rightButton = nullptr;

    void update() override;
    void FadeToBlack();
    void FadeFromBlack();
    engine::Routine IsMovingOff();

    static void describe(engine::ClassBuilder<wallDoor>& c);

private:
    void OnTouchUp();
    const ::CamObj* rig_ = nullptr;  // a walk waits while the rig turns
};

class roomBack : public engine::Script {
public:
    engine::SceneObject* MainCamera = nullptr;
    engine::UIImage* blackScreen = nullptr;
    ::wallDoor* wallDoorScript = nullptr;
    engine::UIButton* leftButton = nullptr;
    engine::UIButton* rightButton = nullptr;
    bool isBack = false;
    bool toBlack = false;
    bool fromBlack = false;
    bool isMoving = false;

    void update() override;
    void FadeToBlack();
    void FadeFromBlack();
    engine::Routine IsMovingOff();

    static void describe(engine::ClassBuilder<roomBack>& c);

private:
    void OnTouchUp();
};
