/*
 * Handles items held out to her through a callback that stays registered for as long as this
 * object lives. The handler measures the item's distance from her chest and asks for a preferred
 * hand, then either grabs at once or interrupts her task tree with a confused reaction.
 */
#include "behaviours/standins/BegBehavior.h"

#include <string>

#include "behaviours/tasks/AutonomyPlayAnimation.h"
#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"
#include "companion/CompanionUtility.h"
#include "companion/hands/CompanionHandState.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

BegBehavior::BegBehavior(Companion& self) : ActiveTask(self, ActiveBehaviors::Behavior::BEG) {
  self.onBegItemCallstack().AddCallback(this, &BegBehavior::OnOfferedItem);
}

// Has to mirror the constructor's registration, or her callback stack would keep an entry for a
// destroyed object.
BegBehavior::~BegBehavior() { self.onBegItemCallstack().RemoveCallback(this, &BegBehavior::OnOfferedItem); }

bool BegBehavior::OnOfferedItem(Item* item) {
  if (!item) return false;
  // Falls back from the known bone to a search by name, then to her root, which moves the point
  // the reach is measured from.
  const engine::Transform* chest = self.spine2() ? self.spine2() : self.transform()->FindDeep("spine2");
  const engine::Vector3    from  = chest ? chest->position() : self.transform()->position();
  CompanionHandState*      hand  = CompanionHandState::GetPreferredHandState(self, item);
  const std::string        who   = self.gameObject()->name();
  const bool near = (item->transform()->position() - from).magnitude() <= kReachDistance;
  if (near && hand) {
    engine::Log("[Behaviour stand-in] " + who + " takes " + item->gameObject()->name() + " in her " +
                (hand->rightSide() ? "right" : "left") + " hand (begging: no walk, no reach)");
    hand->GrabItemRigidBody(item);
    return true;
  }
  engine::Log("[Behaviour stand-in] " + who + " cannot take " + item->gameObject()->name() +
              (hand ? ": too far (begging)" : ": both hands full (begging)"));
  // Without a task tree the refusal is only logged, yet the offer still counts as handled.
  if (Autonomy* tree = self.autonomy())
    tree->Interrupt(CompanionUtility::CreateSpeechAnimation(self, AnimationSet::CONFUSED, SpeechBubble::INTERROGATION));
  return true;
}

}  // namespace quom
