#pragma once
// Raises events when its object's renderer comes into or goes out of view of any camera.
// Repeated notices in the same direction raise nothing.

#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace quom {

class VisibilityCallbacks : public engine::Component {
public:
  // What content binds to an event: an object switched on or off when the event is raised.
  struct ObjectSwitch {
    engine::Ref<engine::GameObject> m_target;
    bool                            m_active = true;
    void Fields(engine::FieldVisitor& v);
  };

  std::vector<ObjectSwitch> m_onVisible;    // content handlers of onVisible
  std::vector<ObjectSwitch> m_onInvisible;  // content handlers of onInvisible

  // Code handlers.
  engine::Callback<void()> onVisible;
  engine::Callback<void()> onInvisible;

  bool visible = false;

  void Fields(engine::FieldVisitor& v) override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
};

}  // namespace quom
