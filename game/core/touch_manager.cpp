/*
 * Turns the current touches into messages to the scene objects under them. A frame with touches
 * sets the last hit list aside, builds a new one from one ray per touch, and compares the two to
 * find objects no longer hit. start() must have fetched the camera before update() casts its rays.
 */
#include "game/core/touch_manager.h"

#include <algorithm>

#include "engine/fields.h"

using namespace engine;

namespace {
struct TouchMessages {
    MessageId down = messageId("OnTouchDown");
    MessageId up = messageId("OnTouchUp");
    MessageId stay = messageId("OnTouchStay");
    MessageId exit = messageId("OnTouchExit");
};
// Built on first use and kept, so the names are not looked up again every frame.
const TouchMessages& touchMessages() {
    static const TouchMessages m;
    return m;
}
}  // namespace

void TouchManager::describe(ClassBuilder<TouchManager>& c) {
    c.sceneSet("touchInputMask", &TouchManager::touchInputMask)
        .state("cam", &TouchManager::cam)
        .state("touchList", &TouchManager::touchList)
        .state("touchesOld", &TouchManager::touchesOld)
        .state("hit", &TouchManager::hit)
        .check([](const TouchManager& t, Validator& v) {
            if (!t.owner().camera()) v.problem("cam", "the object carrying TouchManager has no camera");
        });
}

void TouchManager::start() { cam = owner().camera(); }

void TouchManager::update() {
    const Input& input = *scene().host().input;
    // Frames without touches leave both lists alone, so the comparison below resumes from the last
    // frame that had touches.
    if (input.touchCount() == 0) return;
    const TouchMessages& msg = touchMessages();

    // The last frame's hits become the old ones (the same as copying them over).
    touchesOld.swap(touchList);
    touchList.clear();

    for (const Touch& t : input.touches()) {
        Ray ray = scene().screenPointToRay(cam->owner(), t.x, t.y);
        auto result = scene().raycast(ray, touchInputMask.bits);
        if (!result) {
            hit = {};
            continue;
        }
        hit = {result->object, result->point};
        touchList.push_back(hit.object);
        MessageId m = msg.stay;
        switch (t.phase) {
        case TouchPhase::Began: m = msg.down; break;
        case TouchPhase::Ended: m = msg.up; break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: m = msg.stay; break;
        case TouchPhase::Canceled: m = msg.exit; break;
        }
        scene().sendMessage(*hit.object, m, hit.point);
    }

    // After a slide from A to B the old list is {A} and the new one {B}: A gets the exit message,
    // with the point last stored in hit, here the one on B.
    for (SceneObject* old : touchesOld)
        if (std::find(touchList.begin(), touchList.end(), old) == touchList.end())
            scene().sendMessage(*old, msg.exit, hit.point);
}
