#pragma once
// Base of the usable fixtures (bed, doors, kitchen, oven, card table, sink, services ...).
// Switched off at creation: a mechanism is ticked only while it sits in
// GameDirector::mechanisms, which its subclass decides.

#include <string>

#include "core/director/QuomSessionAsset.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {
class Collider;
}

namespace quom {

class Character;
class Companion;
class Item;
class MechanismCollisionCallback;
class Player;

class Mechanism : public QuomSessionAsset {
public:
  // [Content]
  std::string                    m_highlightMesh;               // mesh asset of the outline
  engine::Ref<engine::Transform> m_highlightTransformOverride;  // pose and scale of the outline, or none

  const std::string&             highlightMesh() const { return m_highlightMesh; }
  engine::Ref<engine::Transform> highlightTransformOverride() const { return m_highlightTransformOverride; }

  void Fields(engine::FieldVisitor& v) override;

  // Switches the component off, then OnMechanismAwake.
  void OnAwake() override;

  // [Mechanism operations] in slot order.
  // Director's physics-step pass while registered.
  virtual void OnMechanismFixedUpdate() {}
  // Director's frame pass while registered.
  virtual void OnMechanismUpdate() {}
  // Creation hook; subclasses that need ticks register here or when their use begins.
  virtual void OnMechanismAwake() {}
  // Director's post-animation pass while registered.
  virtual void OnMechanismLateUpdate() {}
  // An item part of this mechanism was picked up / is being released / was turned (0..1).
  virtual void OnItemGrabbed(Item*) {}
  virtual void OnItemReleased(Item*) {}
  virtual void OnItemRotationChange(Item*, float /*newPercentRotated*/) {}
  // A collider entered / left the trigger of one of this mechanism's relays.
  virtual void OnMechanismTriggerEnter(MechanismCollisionCallback*, engine::Collider*) {}
  virtual void OnMechanismTriggerExit(MechanismCollisionCallback*, engine::Collider*) {}
  // The player commands a selected companion to use this; true when accepted.
  virtual bool AttemptCommandUse(Companion* targetCompanion, Player* commandSource) = 0;
  // A character stops using this.
  virtual void EndUse(Character* targetCharacter) = 0;

  // Registers for the director's ticks (at the end) / leaves them.
  void RegisterForTicks();
  void UnregisterFromTicks();

protected:
  // Leaves the mechanism registry at destruction; overrides must call this.
  void OnEngineDetach() override;
};

// A trigger on a child object that reports to its mechanism.
class MechanismCollisionCallback : public engine::Component {
public:
  engine::Ref<Mechanism> parent;  // content; a relay always names its parent

  void Fields(engine::FieldVisitor& v) override { v.Visit("parent", parent); }
  void Awake() override;
  void OnTriggerEnter(engine::Collider* collider) override;
  void OnTriggerExit(engine::Collider* collider) override;
};

}  // namespace quom
