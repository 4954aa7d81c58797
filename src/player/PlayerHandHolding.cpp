// The holding side of the player's hands: the item interaction of the post-animation step,
// grabbing what is in reach, the nearby items and their indicator, and soap.
#include <cmath>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/items/bag/Bag.h"

namespace quom {

using Anim = Player::Animation;
using engine::Vector3;

namespace {
constexpr float kGrabReach   = 0.15f;  // the palm ray's length
constexpr float kBagReach    = 0.15f;  // a release this near a bag stores the item
// Seconds the bubbles take to reach full size, after which the hand counts as soapy.
constexpr float kBubbleTime  = 2.0f;
// The size value handed to the bubble material when growth is complete.
constexpr float kBubbleSize  = 0.025f;
}  // namespace

// [SECTION] Item interaction

void Player::LateUpdatePostIKItemInteraction(PlayerHandState* hand) {
  // Handles one hand per call: a full hand is checked for release, an empty one for a grab, for
  // pointing or for the nearby indicator. The full-hand branch returns in each case, so a single
  // press cannot drop an item and grab another in the same call.
  if (!grabbingEnabled || !hand) return;
  HandState::ButtonState& grip = hand->gripState;
  if (hand->occupied()) {
    Item* held = hand->heldItem.Get();
    bool toggle = false;
    if (m_controls == ControlType::VR) {
      // In VR, toggle holding applies unless the settings object exists and disables it, so
      // missing settings mean toggle. The other modes take the choice from the held item's own
      // settings and fall back to hold-to-keep.
      GameSettings* s = GameDirector::settings.Get();
      toggle = !(s && s->disableGrabToggle());
    } else {
      toggle = held && held->settings() && held->settings()->toggleHolding;
    }
    // With toggle on, the next press lets go and the release of the grabbing press is ignored.
    // With toggle off, letting the button up drops the item.
    if (!(toggle ? grip.isDown() : grip.isUp())) return;
    grip.Consume();
    // Taken before the drop, because the bag below needs the item after the hand has let go of it.
    const engine::Ref<Item> released(held);
    hand->AttemptDrop();
    if (engine::Transform* bone = hand->fingerHandBone())
      if (Bag* bag = Tools::FindClosestToSphere<Bag>(bone->position(), kBagReach, Instance::visionMask,
                                                       engine::QueryTriggerInteraction::Collide))
        bag->StoreItem(released.Get());
    return;
  }
  HandAnimationSystem* sys = hand->animSys();
  if (grip.isDown()) {
    if (hand->AttemptGrabNearby()) {
      // A successful grab uses up the action button as well as the grip, so the same press is not
      // also read as using the item just picked up.
      hand->actionState.Consume();
      grip.Consume();
      HideNearbyHandIndicators();
    } else if (sys && sys->currentAnim() == Anim::IDLE) {
      // With nothing to grab, the grip makes the hand point. POINT becomes the resting pose, which
      // lasts as long as the grip is held; the release branch looks for that pose before it puts
      // IDLE back.
      sys->idleAnimation = Anim::POINT;
      sys->SetTargetAnimation(Anim::IDLE);
    }
  } else if (grip.isUp()) {
    if (sys && sys->currentAnim() == Anim::POINT) {
      sys->idleAnimation = Anim::IDLE;
      sys->SetTargetAnimation(Anim::IDLE);
    }
  } else if (GameDirector* d = GameDirector::instance.Get(); d && d->physicsFrame) {
    // Reached only when the grip has no edge and the frame includes a physics step, so the scan
    // for nearby items does not compete with a press or release.
    hand->FixedUpdateNearestItemIndicatorTimer();
  }
}

// Hides the indicators here because the item interaction step returns at once when grabbing is off
// and would leave a visible marker standing.
void Player::DisableGrabbing() {
  grabbingEnabled = false;
  HideNearbyHandIndicators();
}

void Player::HideNearbyHandIndicators() {
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->SetIndicatorVisible(false);
}

// [SECTION] Grabbing what is in reach

engine::Transform* PlayerHandState::fingerHandBone() const {
  FingerAnimator* f = fingerAnimator();
  return f ? f->hand() : nullptr;
}

// Casts from the centre of mass of the hand's body, on the item layers and ignoring triggers. The
// point and normal are written only on a hit; on null the caller's values are untouched.
engine::Collider* PlayerHandState::CalculateNearbyGrabCollider(const Vector3& direction, float length, Vector3& position,
                                                               Vector3& normal) {
  Item* self = selfItem();
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (!body) return nullptr;
  if (!GamePhysics::GetRaycastInfo(body->worldCenterOfMass(), direction, length, Instance::itemsMask,
                                   engine::QueryTriggerInteraction::Ignore, 0))
    return nullptr;
  position = GamePhysics::result().point;
  normal   = GamePhysics::result().normal;
  return GamePhysics::result().collider;
}

// Tries what the palm faces first and the nearest hovered item second. The ray gives an exact
// contact point, so it wins even if m_nearestItem is a different item.
bool PlayerHandState::AttemptGrabNearby() {
  Item* self = selfItem();
  engine::Rigidbody* body = self ? self->rigidBody() : nullptr;
  if (body) {
    const engine::Transform* t = body->transform();
    Vector3 point, normal;
    // Up minus forward points diagonally, halfway between the hand's up and its backward
    // direction.
    if (engine::Collider* hit = CalculateNearbyGrabCollider(t->up() - t->forward(), kGrabReach, point, normal)) {
      GrabGenericRigidBody(hit, point, normal);
      return true;
    }
  }
  Item* nearest = m_nearestItem.Get();
  if (!nearest) return false;
  // Items that do without the pickup animation are gripped at the collider point closest to the
  // hand. With the centre at the origin and that point at (0, 0, 0.1), the normal is (0, 0, -1),
  // from the item towards the hand. If the centre lies inside the collider the two points coincide
  // and the normal stays zero, which avoids dividing by a zero length.
  if (body && nearest->settings() && !nearest->settings()->usePickupAnimation) {
    if (engine::Collider* c = nearest->gameObject()->GetComponentInChildren<engine::Collider>()) {
      const Vector3 centre = body->worldCenterOfMass();
      const Vector3 point  = c->ClosestPoint(centre);
      const Vector3 away   = centre - point;
      const Vector3 normal = away.magnitude() <= 0.00001f ? Vector3::zero() : away.normalized();
      GrabGenericRigidBody(c, point, normal);
      return true;
    }
  }
  GrabItemRigidBody(nearest);
  return true;  // a refusal is still a grab attempt: the buttons are used up
}

// [SECTION] Nearby items and the indicator

void PlayerHandState::AddToNearestItems(Item* item, int32_t type) {
  // The type is a bit number in the mask, and the limit of 30 keeps the shift clear of the sign
  // bit. An item seen by triggers 0 and 2 has mask 5 and a single entry in the list.
  if (!item || type < 0 || type > 30) return;
  for (HoverItem& h : hoverItems)
    if (h.item.Get() == item) {
      h.characterTriggerMask |= 1 << type;
      return;
    }
  hoverItems.push_back(HoverItem{engine::Ref<Item>(item), 1 << type});
}

void PlayerHandState::RemoveFromNearestItems(Item* item, int32_t type) {
  if (!item || type < 0 || type > 30) return;
  for (size_t i = 0; i < hoverItems.size(); ++i)
    if (hoverItems[i].item.Get() == item) {
      hoverItems[i].characterTriggerMask &= ~(1 << type);
      // The item stays listed until the last trigger lets go: mask 5 without bit 0 is 4 and
      // remains, and without bit 2 it is 0 and the entry goes.
      if (hoverItems[i].characterTriggerMask == 0) hoverItems.erase(hoverItems.begin() + long(i));
      return;
    }
}

Item* PlayerHandState::FindNearestCandidate() {
  engine::Transform* bone = fingerHandBone();
  const Vector3 from = bone ? bone->position() : transform()->position();
  Player* p = player();
  Item* best = nullptr;
  float bestDist = 0;
  // Walks backwards so that erasing a dead entry does not shift those still to be visited. Squared
  // distances are enough for a comparison and save the square root.
  for (size_t i = hoverItems.size(); i > 0; --i) {
    Item* item = hoverItems[i - 1].item.Get();
    if (!engine::IsAlive(item)) {
      hoverItems.erase(hoverItems.begin() + long(i - 1));
      continue;
    }
    // The player's own hand bodies are items too: never a candidate of either hand.
    if (!item->CanBePickedUp(this) || (p && (item->mainOwner() == p || p->GetHandStateFromSelfItem(item)))) continue;
    const float d = (item->transform()->position() - from).sqrMagnitude();
    if (!best || d < bestDist) {
      best     = item;
      bestDist = d;
    }
  }
  return best;
}

// Scans at intervals but refreshes the indicator on each call, so the marker follows a moving item
// between two scans.
void PlayerHandState::FixedUpdateNearestItemIndicatorTimer() {
  nearbyItemTimer += engine::Time::deltaTime();
  if (nearbyItemTimer >= kNearbyScanInterval) {
    // Keeps the remainder, so scans do not drift: a timer at 1.3 intervals goes on from 0.3. A
    // long frame covering several intervals still causes one scan.
    nearbyItemTimer = std::fmod(nearbyItemTimer, kNearbyScanInterval);
    Item* winner = FindNearestCandidate();
    // Marker and status bar are cleared before the winner is stored, because the refresh below
    // returns early without an item and would leave the old ones showing. If the same item wins
    // again, they are turned back on within this call.
    SetIndicatorVisible(false);
    if (Item* previous = m_nearestItem.Get()) previous->SetEnableStatusBar(false);
    m_nearestItem = winner;
  }
  UpdateNearestItemIndicator();
}

void PlayerHandState::UpdateNearestItemIndicator() {
  Item* item = m_nearestItem.Get();
  if (!item) return;
  item->SetEnableStatusBar(true);
  if (engine::Renderer* r = indicatorMR()) {
    r->transform()->SetPosition(item->transform()->TransformPoint(item->indicatorOffset()));
    SetIndicatorVisible(true);
    // The item's own pickup picture wins, and defaultPickupTexture stands in when it has none or
    // has no settings.
    const auto& own = item->settings() ? item->settings()->pickupTexture : nullptr;
    r->material()->SetMainTexture(own ? own : defaultPickupTexture);
  }
}

// Null restores the picture the indicator had when Initialize ran, which is a different fallback
// from the one used for nearby items.
void PlayerHandState::SetIndicatorPickupTexture(std::shared_ptr<engine::Texture2D> texture) {
  if (engine::Renderer* r = indicatorMR()) r->material()->SetMainTexture(texture ? std::move(texture) : defaultIndicatorTexture);
}

void PlayerHandState::SetIndicatorVisible(bool visible) {
  if (engine::Renderer* r = indicatorMR()) r->gameObject()->SetActive(visible);
}

// [SECTION] Soap

void PlayerHandState::GenerateBubbles(const engine::Template& bubbleTemplate, bool flipBubbleScaleX) {
  // Existing bubbles or a running growth block a second start, so repeated soaping neither stacks
  // objects nor restarts the timer.
  if (bubbles || generateBubblesRoutine.Running()) return;
  Player* p = player();
  engine::Transform* bone = fingerHandBone();
  engine::GameObject* made = engine::Instantiate(bubbleTemplate, Vector3::zero(), engine::Quaternion::identity());
  if (!made) return;
  bubbles = made;
  // Parenting without keeping the world pose puts the bubbles right at the bone, as they were
  // created at the origin.
  if (bone) made->transform()->SetParent(bone, false);
  if (flipBubbleScaleX) made->transform()->SetLocalScale(Vector3(-1, 1, 1));
  engine::Renderer* r = made->GetComponent<engine::Renderer>();
  if (!r) {
    engine::LogError("generateBubblesObj doesn't have a Mesh Renderer!");
    return;
  }
  // The player runs the routine when there is one, otherwise the hand does. The routine gets a
  // checked reference to the hand either way.
  engine::Component* host = p ? static_cast<engine::Component*>(p) : this;
  generateBubblesRoutine = host->StartRoutine(GrowBubbles(engine::Ref<PlayerHandState>(this), r->material()));
}

engine::Routine PlayerHandState::GrowBubbles(engine::Ref<PlayerHandState> self, std::shared_ptr<engine::Material> material) {
  float timer = kBubbleTime;
  while (timer > 0) {
    timer = std::max(0.0f, timer - engine::Time::deltaTime());
    // The size grows in a straight line: half a second in, the timer is 1.5 and the size is 0.25
    // times 0.025, or 0.00625. Clamping the timer at zero keeps the last step from overshooting
    // 0.025.
    material->SetFloat(Instance::bubbleSizeID, (1 - timer / kBubbleTime) * kBubbleSize);
    co_await engine::NextFrame();
    // The hand may have been destroyed during the wait, so it is checked after each resume and
    // before the attribute is set.
    if (!self) co_return;
  }
  self->SetAttribute(int32_t(HandState::Attribute::SOAPY));
}

// Acts only on a hand that is already SOAPY, so washing during the growth has no effect. Clearing
// the reference afterwards lets GenerateBubbles start again.
void PlayerHandState::CleanHand() {
  if (!HasAttribute(int32_t(Attribute::SOAPY))) return;
  engine::GameObject* b = bubbles.Get();
  if (!b) {
    engine::LogError("ERROR SOAPY bubbles is null, cannot clean!");
    return;
  }
  engine::Destroy(b);
  bubbles = nullptr;
  SetAttribute(int32_t(Attribute::NONE));
}

}  // namespace quom
