#pragma once
// Base of every persistable scene class.
//
// The eight engine hooks, in slot order: creation (Awake), first frame (Start), physics step
// (FixedUpdate), frame (Update), after the animation pass (LateUpdate), enabled (OnEnable),
// disabled (OnDisable), destroyed (OnDestroy). All but creation are the engine's own no-ops,
// so the engine only ticks a subclass that really overrides one. Creation switches the
// component off: nothing below this class gets per-frame hooks until something switches it on.

#include "engine/core/Component.h"

namespace quom {

class SealedComponent : public engine::Component {
public:
  void Awake() override { SetEnabled(false); }
};

}  // namespace quom
