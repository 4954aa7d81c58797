/*
 * Answers an item offered to a companion: one handler grabs it at once or plays a confused
 * animation, the other refuses. The result tells whether the offer was handled, so it is true even
 * when she cannot take the item and false when the companion or item is gone.
 */
#include "companion/standins/OfferedItemHandlers.h"

#include "companion/hands/CompanionHandState.h"
#include "companion/CompanionUtility.h"
#include "companion/standins/Autonomy.h"
#include "core/items/Item.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

bool BegItemStandIn::OnOfferedItem(Item* item) {
  Companion* c = m_companion.Get();
  if (!c || !item) return false;
  // Without a spine2 from the companion the bone is searched by name; failing that, the reach is
  // measured from her root.
  const engine::Transform* chest = c->spine2() ? c->spine2() : c->transform()->FindDeep("spine2");
  const engine::Vector3    from  = chest ? chest->position() : c->transform()->position();
  CompanionHandState*      hand  = CompanionHandState::GetPreferredHandState(*c, item);
  const bool near = (item->transform()->position() - from).magnitude() <= kReachDistance;
  if (near && hand) {
    engine::Log("[Companion] " + c->gameObject()->name() + " takes " + item->gameObject()->name() + " in her " +
                (hand->rightSide() ? "right" : "left") + " hand (begging stand-in: no walk, no reach)");
    hand->GrabItemRigidBody(item);
    return true;
  }
  // A free hand leaves distance as the only reason; with none, full hands are reported even if the
  // item is also too far.
  engine::Log("[Companion] " + c->gameObject()->name() + " cannot take " + item->gameObject()->name() +
              (hand ? ": too far (begging stand-in)" : ": both hands full (begging stand-in)"));
  if (Autonomy* tree = c->autonomy())
    tree->Interrupt(CompanionUtility::CreateSpeechAnimation(*c, AnimationSet::CONFUSED, SpeechBubble::INTERROGATION));
  return true;
}

bool CardGameListenerStandIn::OnOfferedItem(Item* item) {
  engine::Log("[Companion] The card game declines " + (item ? item->gameObject()->name() : std::string("nothing")) +
              " (card-game stand-in)");
  return false;
}

}  // namespace quom
