#pragma once
// Base of every world-space menu (the book, the bag's menu, the wardrobe ...): a trigger
// volume around a panel. While the player stays in the volume a watch routine waits until the
// player opens the menu (at once in VR; in keyboard mode by releasing the left grip while
// looking at the panel from close by), then asks the director for menu input. Leaving the
// volume ends it.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Collider;
class GraphicRaycaster;
class Transform;
}  // namespace engine

namespace quom {

class Player;

class UIMenu : public engine::Component {
public:
  static constexpr float kLookDistance = 1.5f;  // metres from the head to the panel in keyboard mode

  // [Content]
  engine::Ref<engine::GraphicRaycaster> graphicRaycaster;       // the panel's ray caster; names the panel
  engine::Ref<engine::Transform>        keyboardHeadTransform;  // optional head pose while active (keyboard)

  // [Run time]
  engine::RoutineHandle persistUIRoutine;  // the watch routine while the player is in the volume

  void Fields(engine::FieldVisitor& v) override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;

  // Stops the watch routine, then ends the director's menu input.
  void ClickExitMenu();
  engine::GraphicRaycaster* GetGraphicRaycaster() const { return graphicRaycaster.Get(); }
  bool IsWatching() const { return persistUIRoutine.Running(); }
  // The player's head ray (keyboard mode) hits this menu's panel.
  bool IsLookedAtBy(const Player& player) const;

  // The player a collider belongs to (its object or an ancestor is the player character), or none.
  static Player* PlayerOfCollider(engine::Collider* collider);

  // [Menu operations] in slot order.
  // The director made this the active menu (after the pointer started).
  virtual void OnBeginUIInput() = 0;
  // The director left this menu (another menu began, or menu input stopped).
  virtual void OnExitUIInput() = 0;

private:
  static engine::Routine WatchRoutine(engine::Ref<UIMenu> self, engine::Ref<Player> player);
  void StartWatching(Player* player);

  // The player's colliders now inside the volume: the stay ends when the last one leaves.
  std::vector<engine::Ref<engine::Collider>> m_playerColliders;
};

}  // namespace quom
