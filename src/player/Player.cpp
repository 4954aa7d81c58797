// The player's creation, its three steps, the body capsule, the arm rig and the saved
// calibration.
#include "player/Player.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "core/save/SavedProperty.h"
#include "core/standins/RealtimeReflectionController.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "player/InputActions_quom.h"
#include "player/ObjectFingerPointer.h"
#include "player/PlayerHandState.h"

namespace quom {

REGISTER_COMPONENT(Player);

namespace {
const engine::Switch<std::string> kControls("--controls", "VR|KEYBOARD", "starts in this control mode instead of the scene's",
                                            "", [](const std::string& v) {
                                              return engine::EnumParse<Player::ControlType>(v) ? std::string()
                                                                                                  : std::string("takes VR or KEYBOARD");
                                            });
}  // namespace
REGISTER_COMPONENT(PlayerHandState);
REGISTER_COMPONENT(PlayerHeadState);

Player::~Player() = default;

void Player::Fields(engine::FieldVisitor& v) {
  Character::Fields(v);
  v.Visit("m_controls", m_controls);
  v.Visit("walkSpeed", walkSpeed);
  v.Visit("m_characterCC", m_characterCC);
  v.Visit("m_rigidBody", m_rigidBody);
  v.Visit("m_armature", m_armature);
  v.Visit("animator", animator);
  v.Visit("handsSMR", handsSMR);
  v.Visit("headRigidBody", headRigidBody);
  v.Visit("keyboardHelperItemDetector", keyboardHelperItemDetector);
  v.Visit("m_realtimeReflectionController", m_realtimeReflectionController);
  v.Visit("m_playerHeadState", m_playerHeadState);
  v.Visit("m_rightPlayerHandState", m_rightPlayerHandState);
  v.Visit("m_leftPlayerHandState", m_leftPlayerHandState);
  v.Visit("m_pauseMenu", m_pauseMenu);
  v.Visit("m_objectFingerPointer", m_objectFingerPointer);
  v.Visit("lowPassFilter", lowPassFilter);
  v.Visit("headSoundSource", headSoundSource);
  // Key and member differ here: m_underwaterSoundLoop holds the path, while the member named
  // underwaterSoundLoop is the clip that OnCharacterAwake loads from it.
  v.Visit("underwaterSoundLoop", m_underwaterSoundLoop);
  v.Visit("crosshair", crosshair);
  v.Visit("fallbackPosition", fallbackPosition);
  v.Visit("teleportRing", teleportRing);
  v.Visit("teleportMF", teleportMF);
  v.Visit("teleportMR", teleportMR);
  v.Visit("validTeleportTex", validTeleportTex);
  v.Visit("invalidTeleportTex", invalidTeleportTex);
  v.Visit("m_absoluteVRPositionOffset", m_absoluteVRPositionOffset);
  v.Visit("m_absoluteVRRotationEulerOffset", m_absoluteVRRotationEulerOffset);
}

const std::vector<QuomProperty>& Player::savedProperties() const {
  static const auto table = SavedPropertyTable(
      Character::savedProperties(), {SavedProperty("absoluteVRPositionOffset", &Player::m_absoluteVRPositionOffset),
                                     SavedProperty("absoluteVRRotationEulerOffset", &Player::m_absoluteVRRotationEulerOffset)});
  return table;
}

void Player::Save(GameDirector::QuomFile& file) {
  if (PlayerHandState* right = rightPlayerHandState())
    if (engine::Transform* t = right->absoluteHandTransform()) {
      // savedProperties points at these two fields, so the right hand's live calibration has to be
      // copied into them before the base Save. Without a right hand or its transform, the values
      // held so far are saved.
      m_absoluteVRPositionOffset      = t->localPosition();
      m_absoluteVRRotationEulerOffset = t->localEulerAngles();
    }
  QuomSessionAsset::Save(file);
}

bool Player::Has(const void* ref, const char* field) const {
  if (ref) return true;
  // Names are compared as text, so a field missed by two steps is logged once: the capsule and the
  // armature both ask for "m_head".
  if (std::find(m_missingLogged.begin(), m_missingLogged.end(), field) == m_missingLogged.end()) {
    m_missingLogged.emplace_back(field);
    engine::Log("[Player] " + gameObject()->name() + " has no " + field + ": the steps that need it are skipped");
  }
  return false;
}

// [SECTION] Creation and steps

void Player::OnCharacterAwake() {
  // The hands' Initialize takes m_animationInfos, so the table is filled first. Everything down to
  // the initialized check runs on each call and hands the table and the calibration out again; the
  // loading, body set-up and input binding after it run once.
  InitAnimations();
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->Initialize(m_animationInfos);
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->SetAbsoluteVROffsets(m_absoluteVRPositionOffset, m_absoluteVRRotationEulerOffset, true);
  if (initialized) return;
  initialized = true;
  if (!m_underwaterSoundLoop.empty()) underwaterSoundLoop = engine::AudioClip::Load(m_underwaterSoundLoop);
  if (engine::AudioLowPassFilter* filter = lowPassFilter.Get()) filter->SetEnabled(false);  // on only under water
  if (kControls.given())
    if (auto mode = engine::EnumParse<ControlType>(*kControls)) m_controls = *mode;
  if (engine::Rigidbody* body = rigidBody()) {
    // The body stays upright: turning is the controllers' business, never the contacts'.
    body->SetInertiaTensor(engine::Vector3(1e9f, 1e9f, 1e9f));
    // With 1e9 per axis a torque of 1000 adds only 0.000001 rad/s each second, but the same
    // inertia would also keep up a spin that is already there, so it is cleared.
    body->SetAngularVelocity(engine::Vector3::zero());
  }
  if (engine::Animator* a = GetAnimator()) a->m_manual = true;  // advanced in the physics step only
  BindAllControls();
  ReloadCurrentControlType();
  BindButtonStateCallbacks();
}

// The palms' solid colliders touch the world, a poke is such a touch, but never the player's
// own body, which they sit close to.
void Player::PreparePalms() {
  std::vector<engine::Collider*> own;
  for (engine::Collider* c : gameObject()->GetComponentsInChildren<engine::Collider>(true))
    if (!c->isTrigger()) own.push_back(c);
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()}) {
    if (!hand) continue;
    hand->GatherPalms();
    for (engine::Collider* palm : hand->palmColliders())
      for (engine::Collider* body : own) engine::Physics::IgnoreCollision(palm, body);
  }
}

void Player::OnCharacterFixedUpdate() {
  // Motion is gathered here as well as in the frame update, and each frame counts once. 12 pixels
  // in a frame of three steps go to the first step and leave 0 for the other two, while frames of
  // 5 and 7 pixels without a step add up to 12 for the next one.
  GatherMouseMotion();
  if (engine::Animator* a = GetAnimator()) a->Update(engine::Time::fixedDeltaTime());
  FixedUpdateKeyboardHandAnimationEvents();
  FixedUpdateHandAnimationSystems();
  if (m_controls == ControlType::VR) UpdateVRAnimationSystems();
  if (m_controller) m_controller->OnFixedUpdateControl(*this);
  RunModifyAnimations();
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) {
      hand->ApplyRigidBodyTransform();
      hand->MovePalmsWithHand();
    }
  // Looked at or not (a menu, VR), the gathered motion is this step's and goes with it.
  mousePixels = engine::Vector2::zero();
}

void Player::OnCharacterUpdate() {
  GatherMouseMotion();  // a frame without a physics step keeps its motion for the next step
  if (!m_overlayBound) BindOverlayControls();
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand) hand->ApplyPhysicsTransform();
  // Only a root strictly below 0 counts as fallen. Its speed is cleared after the move, since it
  // would otherwise carry the fall on from fallbackPosition.
  if (transform()->position().y < 0) {
    engine::Log("[Player] fell out of the world: back to the safe point");
    MoveRoot(fallbackPosition, transform()->rotation());
    if (engine::Rigidbody* body = rigidBody()) body->SetVelocity(engine::Vector3::zero());
  }
}

void Player::MoveRoot(const engine::Vector3& position, const engine::Quaternion& rotation) {
  // A root with a body is posed through the body, and the transform is written directly only
  // without one. Velocities are left alone, so callers that want the player at rest clear them.
  if (engine::Rigidbody* body = rigidBody()) {
    body->SetPosition(position);
    body->SetRotation(rotation);
  } else {
    transform()->SetPositionAndRotation(position, rotation);
  }
}

void Player::OnCharacterLateUpdatePostIK() {
  GameDirector* d = GameDirector::instance.Get();
  if (!d || !d->IsAimingAtUI()) {
    for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
      if (hand) LateUpdatePostIKItemInteraction(hand);
    LateUpdatePostIKGestures();
  }
  if (m_controller) m_controller->OnLateUpdateControl(*this);
}

void Player::LateUpdatePostIKGestures() {
  if (m_controls != ControlType::VR) return;
  CheckForGestures(rightPlayerHandState(), 0);
  CheckForGestures(leftPlayerHandState(), 1);
}

void Player::CheckForGestures(PlayerHandState* hand, int gestureHandIndex) {
  ObjectFingerPointer* pointer = objectFingerPointer();
  if (!hand || !pointer) return;
  ObjectFingerPointer::GestureHand& gestureHand = pointer->gestureHands[size_t(gestureHandIndex)];
  // A closed grip resets the gesture on each late update, so detection starts afresh when the hand
  // opens.
  if (hand->gripState.isDown()) gestureHand.ResetAll();
  else pointer->UpdateGestureDetection(gestureHand, head());
}

void Player::SetInputController(std::unique_ptr<InputController> newController) {
  // Null asks for the default of the current mode, so m_controls has to be set before the call.
  // The old controller gets OnExit while controller() still returns it and is destroyed by the
  // assignment; the new one gets OnEnter when it is already in place.
  if (!newController) {
    if (m_controls == ControlType::VR) newController = std::make_unique<VRController>();
    else newController = std::make_unique<KeyboardController>();
  }
  if (m_controller) m_controller->OnExit(*this);
  m_controller = std::move(newController);
  m_controller->OnEnter(*this);
}

void Player::OnEngineDetach() {
  m_quomControls.reset();
  Character::OnEngineDetach();
}

// [SECTION] Rig

engine::Vector3 Player::CalculateFloorPosition() {
  const engine::Transform* h = head();
  if (!h) return transform()->position();
  const engine::Vector3 p = h->position();
  // The head can be away from the root, so x and z are the head's and y is the root's: head (3,
  // 1.6, 5) over a root at height 0.2 gives (3, 0.2, 5).
  return engine::Vector3(p.x, transform()->position().y, p.z);
}

bool Player::IsSittingOnFloor() {
  const engine::Transform* h = head();
  // Measured from the root, not from the world's zero: with the root at 100, a head at 100.5
  // counts as sitting and one at 101.4 does not. Without a head the answer is false.
  return h && h->position().y - transform()->position().y < 0.8f;
}

void Player::SetShowModel(bool show) {
  modelShown = show;
  if (engine::GameObject* m = handsSMR.Get()) m->SetActive(show);
}

void Player::SetCrosshair(bool enabled) {
  if (enabled && m_controls == ControlType::VR) return;
  crosshairShown = enabled;
  if (engine::GameObject* c = crosshair.Get()) c->SetActive(enabled);
}

PlayerHandState* Player::GetHandStateFromSelfItem(const Item* item) const {
  for (PlayerHandState* hand : {rightPlayerHandState(), leftPlayerHandState()})
    if (hand && item && hand->selfItem() == item) return hand;
  return nullptr;
}

engine::Transform* Player::HandPointer(bool right) const {
  PlayerHandState* hand = playerHandState(right);
  if (!hand) return nullptr;
  if (engine::Transform* p = hand->directionPointer()) return p;
  if (Item* self = hand->selfItem())
    if (engine::Rigidbody* body = self->rigidBody()) return body->transform();
  return nullptr;
}

void Player::FixedUpdatePlayerCapsule(float headHeight) {
  engine::CapsuleCollider* cc = characterCC();
  if (!Has(cc, "m_characterCC") || !Has(head(), "m_head")) return;
  const float height = std::max(headHeight, 0.0f);
  cc->SetHeight(height);
  const engine::Vector3 p = transform()->InverseTransformPoint(head()->position());
  // Half the head's local height puts the capsule's foot on the root when headHeight equals that
  // height: 1.6 gives a centre at 0.8 and a span from 0 to 1.6. x and z follow the head, so the
  // capsule stands under it.
  engine::Vector3 centre(p.x, p.y / 2, p.z);
  // A capsule is never shorter than its two round ends. With radius 0.3 and height 0.4, a centre
  // at 0.2 would put the bottom at -0.1, below the root; raising the centre to 0.3 puts it at 0.
  if (height / 2 < cc->radius()) centre.y = cc->radius();
  cc->SetCenter(centre);
}

void Player::ApplyHeadTransformToArmature() {
  engine::Transform* rig = armature();
  if (!Has(rig, "m_armature") || !Has(head(), "m_head")) return;
  const engine::Transform* h = head();
  // The offset follows the head's forward, and the -90 degree turn about x, multiplied on the
  // right, is made in the head's own frame. A head at (0, 1.6, 0) looking along z puts the rig at
  // (0, 1.6, 0.5).
  rig->SetPositionAndRotation(h->position() + h->forward() * 0.5f,
                              h->rotation() * engine::Quaternion::Euler(-90, 0, 0));
}

}  // namespace quom
