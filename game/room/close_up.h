// Close-up views: five room objects (keyholder, password box, code lock, plant, coin box)
// each bring their close-up view from the parking position to a fixed place before the
// camera; a return control (Obj_return) parks its view again.
#pragma once

#include "engine/field_types.h"

class CamObj;

// Where each close-up view stands while open: before the camera at the wall of its room
// object. The scene checker moves the views here too.
constexpr engine::Vec3 kKeyholderOpen{-3.103f, 5.33f, 0};
constexpr engine::Vec3 kPWBoxOpen{-3.11f, 5.33f, 0};
constexpr engine::Vec3 kPwlockOpen{-0.02f, 5.06f, -3.42f};
constexpr engine::Vec3 kPlantOpen{0.04f, 5.19f, -3.33f};
constexpr engine::Vec3 kDonateBoxOpen{-0.02f, 5.57f, 4.59f};

// What the five room scripts share: the rig and its turning flags, the game manager.
class CloseUpOpener : public engine::Script {
public:
    ::CamObj* camObjScript = nullptr;

protected:
    bool turning() const;
    void say(const char* text);
};

class Keyholder : public CloseUpOpener {
public:
    engine::SceneObject* obj_keyholder = nullptr;
    static void describe(engine::ClassBuilder<Keyholder>& c);

private:
    void OnTouchUp();
};

class PWBox : public CloseUpOpener {
public:
    engine::SceneObject* obj_PWBox = nullptr;
    // The room box shows the same picture as the close-up's skin.
    void update() override;
    static void describe(engine::ClassBuilder<PWBox>& c);

private:
    void OnTouchUp();
    engine::SceneObject* skin_ = nullptr;  // the close-up's skin, whose picture the room box shows
};

class Pwlock : public CloseUpOpener {
public:
    engine::SceneObject* obj_pwlock = nullptr;
    const engine::Sprite* locked = nullptr;
    static void describe(engine::ClassBuilder<Pwlock>& c);

private:
    void OnTouchUp();
    engine::SceneObject* wallDoor_ = nullptr;
};

class Plant : public CloseUpOpener {
public:
    engine::SceneObject* obj_plant = nullptr;
    engine::SceneObject* obj_pwlock = nullptr;
    static void describe(engine::ClassBuilder<Plant>& c);

private:
    void OnTouchUp();
};

class Donatebox : public CloseUpOpener {
public:
    engine::SceneObject* obj_donateBox = nullptr;
    static void describe(engine::ClassBuilder<Donatebox>& c);

private:
    void OnTouchUp();
};

class Obj_return : public engine::Script {
public:
    static void describe(engine::ClassBuilder<Obj_return>& c);

private:
    void OnTouchUp();
    engine::SceneObject* view_ = nullptr;  // the close-up it parks
};
