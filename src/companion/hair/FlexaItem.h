#pragma once
// A strand of hair as an item: one on every bone of a hair chain below its root. A hand that
// picks it up grabs the strand (a FlexaGrab on this object pulls the chain toward the hand);
// the drop lets the strand go. Other holders hold it without touching the chain.

#include "core/items/Item.h"
#include "engine/core/Object.h"

namespace quom {

class Flexa;
class FlexaGrab;

class FlexaItem : public Item {
public:
  engine::Ref<Flexa>     m_flexa;
  engine::Ref<FlexaGrab> grabber;  // while a hand holds the strand

  Flexa*     flexa() const { return m_flexa.Get(); }
  FlexaGrab* grab() const { return grabber.Get(); }

  void InitializeFlexaItem(Flexa* chain) { m_flexa = chain; }

  // Hair strands are rebuilt with the head every run; the save leaves them out.
  void OnItemAwake() override { disablePersistance = true; }
  void OnItemLateUpdatePostIK() override;
  // A strand has no body of its own for the grab joint: the hand takes it as a holder alone
  // and the pull does the rest.
  bool OnPrePickupInterrupt(HandState* hand) override;
  void OnPostPickup() override;
  void OnPreDrop() override;
};

}  // namespace quom
