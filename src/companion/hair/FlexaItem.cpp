/*
 * Turns the item events of a hair strand into calls on its grab: pickup by a hand starts it, the
 * late update keeps it going, the drop ends it.
 */
#include "companion/hair/FlexaItem.h"

#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaGrab.h"
#include "core/items/FingerAnimator.h"
#include "core/items/HandState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(FlexaItem);

void FlexaItem::OnItemLateUpdatePostIK() {
  if (FlexaGrab* g = grabber.Get()) g->RecalculateGrabIndex();
}

bool FlexaItem::OnPrePickupInterrupt(HandState* hand) {
  if (!hand || rigidBody()) return false;
  hand->Pickup(this);
  return true;
}

void FlexaItem::OnPostPickup() {
  auto* hand = dynamic_cast<HandState*>(mainOccupyState());
  if (!hand) return;
  if (!grabber) grabber = gameObject()->AddComponent<FlexaGrab>();
  FingerAnimator* fingers = hand->fingerAnimator();
  // Without a finger animator the hand bone is null, and the grab then pulls nothing.
  if (FlexaGrab* g = grabber.Get()) g->BeginGrabbing(fingers ? fingers->targetBone.Get() : nullptr, this);
}

void FlexaItem::OnPreDrop() {
  if (FlexaGrab* g = grabber.Get()) g->StopGrabbing();
  // StopGrabbing destroys the component, so the next pickup must add a new one.
  grabber = nullptr;
}

}  // namespace quom
