#pragma once
// Stand-in for the player's hands until they land: a character with two hand holders and a
// head holder, and a scripted grip that wears a hat, grabs an item, carries it a little and
// drops it, logging each step so a headless run shows the holder protocol end to end. Later
// the left hand takes a strand of the companion's hair, pulls it and moves away until the
// strand comes loose.

#include <string>

#include "core/items/Character.h"
#include "core/items/HandState.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace quom {

class Companion;
class Item;

// The stand-in character: registers itself and runs its modify-animation chain every step.
class DemoCharacter : public Character {
public:
  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override;
  void OnCharacterFixedUpdate() override { RunModifyAnimations(); }
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}
};

// A hand with nothing to animate: the held thing is driven to the hand body's own rotation.
class DemoHandState : public HandState {
public:
  void OnPreApplyHoldingTransform(Item*) override {}
  void GetRigidBodyBlendConnectedAnchor(engine::Vector3& targetLocalPos, engine::Quaternion& targetLocalRot) override {
    targetLocalPos = engine::Vector3::zero();
    targetLocalRot = engine::Quaternion::identity();
  }
};

class DemoHands : public engine::Component {
public:
  // [Content] times in game seconds since the scene started
  engine::Ref<Character> m_character;
  engine::Ref<Item>      m_item;
  engine::Ref<Item>      m_hat;
  float                  m_wearTime = 0.5f;
  float                  m_grabTime = 1.0f;
  float                  m_dropTime = 3.0f;
  engine::Vector4        m_hatPosition;  // local position and pitch for WearOnHead
  engine::Vector3        m_carryOffset{0.3f, 0.2f, 0};  // how far the hand carries the item
  // The hair grab: the left hand takes the strand on this bone of the companion.
  engine::Ref<Companion> m_companion;
  std::string            m_strandBone;
  float                  m_hairGrabTime = 4.0f;
  float                  m_hairPullTime = 1.0f;   // seconds of pulling
  engine::Vector3        m_hairPullOffset{0.06f, -0.04f, 0};  // where the pull takes the hand
  float                  m_hairAwayTime = 1.0f;   // seconds of moving away
  engine::Vector3        m_hairAwayOffset{0.6f, 0, -0.3f};

  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

private:
  enum class Phase { WAITING, WEARING, HOLDING, DROPPED, DONE };
  enum class HairPhase { WAITING, PULLING, AWAY, DONE };
  void MoveHand(float t);
  void UpdateHairGrab(float now);
  // Puts the left hand's grab target at the point (kinematic: moved by the next step).
  void PlaceLeftTarget(const engine::Vector3& point, bool teleport);
  Phase           m_phase = Phase::WAITING;
  bool            m_loggedHold = false;
  float           m_droppedAt = 0;
  engine::Vector3 m_handStart;
  HairPhase       m_hairPhase = HairPhase::WAITING;
  engine::Vector3 m_hairStart;
  engine::Ref<Item> m_strand;
};

}  // namespace quom
