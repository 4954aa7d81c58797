#pragma once
// A trigger volume that wakes loose items put down in it, so they settle where they are.

#include "engine/core/Component.h"

namespace quom {

class RestParent : public engine::Component {
public:
  void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace quom
