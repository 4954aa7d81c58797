/*
 * Makes both of the player's hands soapy while one holds the soap and the other is empty. After
 * each IK update the control type picks the path: a button press on the keyboard, or a rub
 * measured from the movement of both hands in VR. Both paths end in Lather, which puts bubbles on
 * the two hands. The VR path carries its state from frame to frame in vrTimeRubbed and the two
 * last hand positions, and it also drives an animator blend that must be ended when the hands part
 * or the soap is dropped.
 */
#include "props/items/bath/Soap.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Character.h"
#include "core/menus/TutorialManager.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(Soap);

void Soap::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("soapGeneratedBubblesTemplate", soapGeneratedBubblesTemplate.name);
}

void Soap::OnPostPickup() {
  Player* player = GameDirector::player.Get();
  if (!player || player->controls() != Player::ControlType::KEYBOARD || mainOwner() != player) return;
  if (TutorialManager* tutorial = TutorialManager::main.Get())
    tutorial->DisplayHint(transform(), Vector3::up() * 0.25f,
                          "Press MOUSE to make your hands soapy. Remember you can drop items afterward by holding SHIFT and then MOUSE",
                          nullptr, 0.5f, nullptr, nullptr);
}

void Soap::OnPreDrop() {
  Character* owner = mainOwner();
  // VRSoaping may have begun this blend, and it no longer runs for the player once the soap has
  // left the hand, so the blend is ended here.
  if (owner && owner->characterType() == Character::Type::PLAYER)
    if (Player* player = GameDirector::player.Get()) player->EndVRAnimatorBlend();
}

void Soap::OnItemLateUpdatePostIK() {
  Item::OnItemLateUpdatePostIK();
  Character* owner = mainOwner();
  if (!owner || owner->characterType() != Character::Type::PLAYER) return;
  Player* player = GameDirector::player.Get();
  // The soap may be held by something other than a player hand. The cast then gives null and
  // nothing happens this frame.
  auto* holding  = dynamic_cast<PlayerHandState*>(mainOccupyState());
  auto* free     = holding ? dynamic_cast<PlayerHandState*>(holding->otherHandState()) : nullptr;
  if (!player || !holding || !free) return;
  if (player->controls() == Player::ControlType::KEYBOARD) KeyboardSoaping(*player, *holding, *free);
  else VRSoaping(*player, *holding, *free);
}

void Soap::Lather(PlayerHandState& holding, PlayerHandState& free) {
  const engine::Template bubbles = soapGeneratedBubblesTemplate.Get();
  if (!bubbles.valid()) {
    engine::LogError("[Soap] " + gameObject()->name() + " has no bubbles template");
    return;
  }
  free.GenerateBubbles(bubbles, free.rightSide());
  holding.GenerateBubbles(bubbles, holding.rightSide());
}

// A press of the holding hand's button while it idles and the other hand is empty; the press is
// left for others to read.
void Soap::KeyboardSoaping(Player&, PlayerHandState& holding, PlayerHandState& free) {
  Player::HandAnimationSystem* holdingAnim = holding.animSys();
  // The lathering animation set below replaces the idle one, so further presses do nothing until
  // the holding hand idles again.
  if (!holdingAnim || holdingAnim->currentAnim() != holdingAnim->idleAnimation) return;
  if (!holding.actionState.isDown() || free.heldItem || free.occupied()) return;
  // The holding side picks the animation, and both hands get the same one.
  const Player::Animation anim =
      holding.rightSide() ? Player::Animation::SOAP_GENERATE_BUBBLES_RIGHT : Player::Animation::SOAP_GENERATE_BUBBLES_LEFT;
  if (Player::HandAnimationSystem* freeAnim = free.animSys()) freeAnim->SetTargetAnimation(anim);
  holdingAnim->SetTargetAnimation(anim);
  engine::Log("[Soap] " + gameObject()->name() + " lathers both hands");
  Lather(holding, free);
}

// Measured in the player's space, so walking or turning the whole player does not count as hand
// movement.
Vector3 Soap::CalculateAbsoluteLocalDeltaPos(Player& player, engine::Transform& absoluteTransform, Vector3& lastPosition) {
  const Vector3 now   = player.transform()->InverseTransformPoint(absoluteTransform.position());
  const Vector3 delta = now - lastPosition;
  lastPosition        = now;
  return delta;
}

// The widening reach keeps a rub in progress from breaking off at the edge. At a rub of 0.5 the
// limit is 0.02 + 0.04 * 0.5 = 0.04 square metres, or 0.2 m.
bool Soap::HandsClose(float handsSqDistance) const { return handsSqDistance < kCloseBase + kClosePerRub * vrTimeRubbed; }

bool Soap::StepRub(const Vector3& freeMove, const Vector3& mainMove, float dt) {
  // A negative dot product means the hands move in opposing directions. Each must also cover more
  // than about 4.5 mm in the frame, so tracking jitter does not count.
  const bool rubbing = freeMove.sqrMagnitude() > kMinMove && mainMove.sqrMagnitude() > kMinMove &&
                       Vector3::Dot(freeMove, mainMove) < 0;
  if (rubbing) {
    // With dt 0.02 each rubbing frame adds 0.2, so the eighth one reaches 1.5. The equality test
    // is exact because min returns kRubFull itself. Rubbing on at the full value gives true in
    // each further frame.
    vrTimeRubbed = std::min(vrTimeRubbed + kRubRate * dt, kRubFull);
    return vrTimeRubbed == kRubFull;
  }
  // The upper bound is 1 and not kRubFull, so a single frame without rubbing drops a full rub from
  // 1.5 to 1. At dt 0.02 three more rubbing frames then bring the next bubbles.
  vrTimeRubbed = std::clamp(vrTimeRubbed - kRubFallRate * dt, 0.0f, 1.0f);
  return false;
}

void Soap::VRSoaping(Player& player, PlayerHandState& holding, PlayerHandState& free) {
  if (free.holdType != HoldType::NULL_ || free.heldItem) return;
  engine::Transform* mainHand = holding.absoluteHandTransform();
  engine::Transform* freeHand = free.absoluteHandTransform();
  if (!mainHand || !freeHand) return;
  const float sq = (mainHand->position() - freeHand->position()).sqrMagnitude();
  if (!HandsClose(sq)) {
    player.EndVRAnimatorBlend();
    // Parting the hands loses the whole rub, which also narrows the reach in HandsClose to its
    // base again.
    vrTimeRubbed = 0;
    return;
  }
  player.AttemptBeginVRAnimatorBlend(Player::Animation::VR_SOAP_GENERATE_BUBBLES, Vector3(0, -0.07f, 0));
  // Both positions are refreshed in every frame the hands are close, rubbing or not, so each move
  // spans one frame only.
  const Vector3 freeMove = CalculateAbsoluteLocalDeltaPos(player, *freeHand, vrLastOtherHandAbsoluteLocalPos);
  const Vector3 mainMove = CalculateAbsoluteLocalDeltaPos(player, *mainHand, vrLastMainHandAbsoluteLocalPos);
  if (StepRub(freeMove, mainMove, engine::Time::deltaTime())) Lather(holding, free);
  // The animator value reaches 1 at a rub of about 0.67, well before the bubbles come at 1.5.
  if (engine::Animator* animator = player.GetAnimator())
    animator->SetFloat(Instance::vrSoapRubID, std::clamp(1.5f * vrTimeRubbed, 0.0f, 1.0f));
}

}  // namespace quom
