// Wall turning: the camera rig (CamObj) faces one of four walls; the two turning buttons
// (Navigate) turn it by 90 degrees in a frame-counted animation with a fade through black;
// the location marker (locationScript) rolls to show the wall faced.
#pragma once

#include <string>

#include "engine/field_types.h"

class wallDoor;

class CamObj : public engine::Script {
public:
    bool isMoveLeft = false;
    bool isMoveRight = false;

    static void describe(engine::ClassBuilder<CamObj>& c);
};

class Navigate : public engine::Script {
public:
    std::string natName;
    float oriY = 0;
    engine::UIImage* blackScreen = nullptr;
    bool startFade = false;
    ::CamObj* camObjScript = nullptr;
    engine::SceneObject* obj_keyholder = nullptr;
    engine::SceneObject* obj_PW_box = nullptr;
    engine::SceneObject* obj_pwlock = nullptr;
    engine::SceneObject* obj_donateBox = nullptr;

    void start() override;
    void update() override;

    // The button's press: parks the four close-up views and, unless a turn runs, starts
    // a turn with the click, clearing the comment line.
    void OnTouchUp();
    // Starts a turn in this button's direction without the click or the comment.
    void MoveRight();
    void FadeToBlack();
    void FadeFromBlack();

    static void describe(engine::ClassBuilder<Navigate>& c);

private:
    const ::wallDoor* wallDoor_ = nullptr;  // no turn while the camera walks
    // The camera rig it turns: the object of camObjScript.
    engine::SceneObject& rig() const;
    // Steps 1 to 3 of a press: park the views, refuse during a turn, start the turn.
    bool beginTurn();
};

class locationScript : public engine::Script {
public:
    engine::SceneObject* CamObj = nullptr;

    void update() override;

    static void describe(engine::ClassBuilder<locationScript>& c);
};
