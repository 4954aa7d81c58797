#pragma once
// Content on a grabbable object: told when a grab of it begins and ends (a drawer that
// clicks, a plant that rustles).

#include "engine/core/Callback.h"
#include "engine/core/Component.h"

namespace quom {

class RigidBodyPickupEvent : public engine::Component {
public:
  engine::OnGenericCallback onPickup;  // once per grab, before the joint exists
  engine::OnGenericCallback onDrop;    // once per grab, after the joint is gone
};

}  // namespace quom
