// Close-up views: five room objects (keyholder, password box, code lock, plant, coin box)
// each bring their close-up view from the parking position to a fixed place before the
// camera; a return control (Obj_return) parks its view again.
#pragma once

#include "engine/fields.h"

class CamObj;
class GameManager;

// What the five room scripts share: the rig and its turning flags, the game manager.
class CloseUpOpener : public engine::Script {
public:
    engine::SceneObject* CamObj = nullptr;
    ::CamObj* camObjScript = nullptr;
    engine::SceneObject* GameManager = nullptr;
    ::GameManager* GameManagerScript = nullptr;

protected:
    void findRig();
    void findGameManager();
    bool turning() const;
    void say(const char* text);
};

class Keyholder : public CloseUpOpener {
public:
    engine::SceneObject* obj_keyholder = nullptr;
    void start() override;
    static void describe(engine::ClassBuilder<Keyholder>& c);

private:
    void OnTouchUp();
};

class PWBox : public CloseUpOpener {
public:
    engine::SceneObject* obj_PWBox = nullptr;
    void start() override;
    // The room box shows the same picture as the close-up's skin.
    void update() override;
    static void describe(engine::ClassBuilder<PWBox>& c);

private:
    void OnTouchUp();
};

class Pwlock : public CloseUpOpener {
public:
    engine::SceneObject* obj_pwlock = nullptr;
    const engine::Sprite* locked = nullptr;
    void start() override;
    static void describe(engine::ClassBuilder<Pwlock>& c);

private:
    void OnTouchUp();
};

class Plant : public CloseUpOpener {
public:
    engine::SceneObject* obj_plant = nullptr;
    engine::SceneObject* obj_pwlock = nullptr;
    void start() override;
    static void describe(engine::ClassBuilder<Plant>& c);

private:
    void OnTouchUp();
};

class Donatebox : public CloseUpOpener {
public:
    engine::SceneObject* obj_donateBox = nullptr;
    void start() override;
    static void describe(engine::ClassBuilder<Donatebox>& c);

private:
    void OnTouchUp();
};

class Obj_return : public engine::Script {
public:
    static void describe(engine::ClassBuilder<Obj_return>& c);

private:
    void OnTouchUp();
};
