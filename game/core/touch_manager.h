// TouchManager: the only way a touch reaches the room. Once a frame it casts a ray from
// the view camera through every current touch and sends the touched object a touch
// message chosen by the touch's phase, then "OnTouchExit" to the objects that the
// previous frame with touches hit and this one does not.
#pragma once

#include <vector>

#include "engine/field_types.h"

class TouchManager : public engine::Script {
public:
    engine::LayerMask touchInputMask;
    engine::Camera* cam = nullptr;
    std::vector<engine::SceneObject*> touchList;
    std::vector<engine::SceneObject*> touchesOld;
    engine::HitRecord hit;

    void start() override;
    void update() override;

    static void describe(engine::ClassBuilder<TouchManager>& c);
};
