#pragma once
// A lid that closes one kind of container. Falling or pushed onto a matching open container's
// mouth it snaps on with a short closing animation; from then on the container is closed (it
// neither spills nor receives). Picking it up opens the container again, and for 0.4 s the lid
// collides with nothing so it comes off without catching the rim.
//
// While it sits on a container the lid hangs under the container's transform with its body
// kinematic and no contact with the container, so it stays on a carried jar. A lid closed at
// save time is saved with its container and closes it again when the save is loaded.

#include <string>

#include "core/items/Item.h"
#include "engine/audio/Audio.h"
#include "engine/core/Routine.h"

namespace quom {

class Container;

class ContainerLid : public Item {
public:
  static constexpr float kCloseDuration = 0.3f;  // seconds of the closing animation
  static constexpr float kLiftPause     = 0.4f;  // seconds without collisions after a pickup

  // [Content]
  Item::Type             targetContainerType = Item::Type::FLOUR_JAR;
  engine::Ref<Container> currentContainer;  // the container it sits on (or closes); none while off
  std::string            lidOnSound;        // clip; "" none
  std::string            lidOffSound;       // clip; "" none

  // [Run time]
  engine::RoutineHandle closeJarRoutine;
  engine::RoutineHandle tempDisablePhysicsRoutine;

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  bool CanBePlacedInRestParent() override { return !currentContainer; }
  void OnItemAwake() override;
  void OnPostPickup() override;
  void OnPreDrop() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  // The container it closes now (the closing animation has ended), else none.
  Container* closedContainer() const;
  bool       isClosing() const { return closeJarRoutine.Running(); }

private:
  static engine::Routine CloseJarAnimation(engine::Ref<ContainerLid> self);
  static engine::Routine TempDisablePhysics(engine::Ref<ContainerLid> self, float seconds);
  // Hangs the lid under the container, kinematic and out of contact with it; Unseat undoes it.
  void Seat(Container* container);
  void Unseat();
  void IgnoreContainerContacts(Container* container, bool ignore);
  void PlayOneShotHere(const std::string& clipName);

  engine::Ref<Container>         m_seatedOn;
  engine::Ref<engine::Transform> m_formerParent;
  bool                           m_wasKinematic = false;
  int                            m_layerBeforePause = -1;
};

}  // namespace quom
