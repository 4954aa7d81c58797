#include "behaviours/standins/SlidingDoorHandPush.h"

#include <algorithm>
#include <cmath>

#include "companion/Companion.h"
#include "companion/hands/CompanionHandState.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/fixtures/SlidingDoor.h"

namespace quom {

using engine::Vector3;

int SlidingDoorHandPush::PushDirection(const SlidingDoor& door, Companion& her) {
  const Companion::Animation anim = her.currentAnim();
  const bool right = anim == Companion::Animation::STAND_SLIDINGDOOR_RIGHT ||
                     anim == Companion::Animation::STAND_SLIDINGDOOR_IDLE_LOOP_RIGHT;
  const bool left = anim == Companion::Animation::STAND_SLIDINGDOOR_LEFT ||
                    anim == Companion::Animation::STAND_SLIDINGDOOR_IDLE_LOOP_LEFT;
  if (!right && !left) return 0;
  const HandState* hand = right ? her.rightHandState() : her.leftHandState();
  const Item*      palm = hand ? hand->selfItem() : nullptr;
  const engine::Animator*    animator = her.animator();
  const engine::BoxCollider* box      = door.GetComponent<engine::BoxCollider>();
  if (!palm || !animator || !box) return 0;
  // Her hand's distance from the panel's box, in the panel's frame.
  const Vector3 local = door.transform()->InverseTransformPoint(palm->transform()->position()) - box->center();
  const Vector3 half  = box->size() * 0.5f;
  const Vector3 out(std::max(0.0f, std::fabs(local.x) - half.x), std::max(0.0f, std::fabs(local.y) - half.y),
                    std::max(0.0f, std::fabs(local.z) - half.z));
  if (out.magnitude() > kHandReach) return 0;
  // The mirror that turns her push toward the slide: side x (-1 right hand, +1 left) toward larger units.
  const float mirror = animator->GetFloat(Instance::pickupReverseID) * float(Tools::GetSide(her.floorPos(), door.transform()));
  const float up     = right ? -mirror : mirror;
  return up > 0 ? 1 : (up < 0 ? -1 : 0);
}

bool SlidingDoorHandPush::Step(SlidingDoor& door, Companion& her) {
  engine::Rigidbody* body = door.GetComponent<engine::Rigidbody>();
  const int dir = body && !body->isKinematic() ? PushDirection(door, her) : 0;
  if (dir == 0) {
    if (m_pushing && body) body->SetVelocity(Vector3());
    m_pushing = false;
    return false;
  }
  if (!m_pushing)
    engine::Log("[SlidingDoor stand-in] " + door.gameObject()->name() + " slides toward " + (dir > 0 ? "larger" : "smaller") +
                " units while the hand of " + her.gameObject()->name() + " touches it");
  m_pushing = true;
  // Placed, not driven: her hand's contact with the panel would hold a driven body back. The
  // track's joint keeps it on the axis; the range is kept here too.
  const float unit = door.GetUnitDistanceFromStart() + kPushSpeed * float(dir) * engine::Time::fixedDeltaTime() / door.width();
  body->SetPosition(door.GetUnitPosition(std::clamp(unit, -door.maxUnitsLeft(), door.maxUnitsRight())));
  body->SetVelocity(Vector3());
  return true;
}

}  // namespace quom
