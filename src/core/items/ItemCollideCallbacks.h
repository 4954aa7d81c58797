#pragma once
// A trigger that tells content when the player's hand touches it: a collider entering with a
// CHARACTER item whose main owner is the player raises onPlayerTrigger.

#include "engine/core/Callback.h"
#include "engine/core/Component.h"

namespace quom {

class ItemCollideCallbacks : public engine::Component {
public:
  engine::OnGenericCallback onPlayerTrigger;

  void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace quom
