#pragma once
// A hint that fires once: a trigger volume the player walks into, or one of the prepared object
// hints the items ask for. It shows its text as a bubble or as a HUD message, and can then wait
// until a given menu opens to switch an object on.

#include <memory>
#include <string>

#include "core/menus/TutorialManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
class Texture2D;
}  // namespace engine

namespace quom {

class Item;
class UIMenu;

class HintCollisionTrigger : public engine::Component {
public:
  // [Content]
  std::string                     hintText;
  std::string                     vrHintText;          // used in VR when longer than one character
  engine::Vector3                 localSpawnPosition;  // the bubble's offset from its anchor
  float                           scale = 1;
  std::string                     m_sprite;            // optional picture (content path)
  bool                            useHUD   = false;    // a HUD message instead of a bubble
  bool                            useSound = true;     // HUD messages only
  engine::Ref<UIMenu>             targetMenu;          // optional menu to wait for
  engine::Ref<engine::GameObject> enableOnEnterTargetMenu;
  bool                            activated = false;

  void Fields(engine::FieldVisitor& v) override;
  void OnTriggerEnter(engine::Collider* other) override;

  // Fires once: shows the message anchored at parent, then leaves (at once, or once the
  // target menu opened).
  void ActivateHint(engine::Transform* parent, Item* source, TutorialManager::ExitRoutineFunction exitFunction);
  // The text this trigger shows for the player's current control type.
  std::string Message() const;

private:
  static engine::Routine WaitForTargetMenu(engine::Ref<HintCollisionTrigger> self);
  std::shared_ptr<engine::Texture2D> Sprite() const;
};

}  // namespace quom
