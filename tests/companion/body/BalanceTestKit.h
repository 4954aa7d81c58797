/*
 * Lets a test drive the balance code one check at a time and read back what it asked for. SetUp
 * builds the world, the director with its settings and the sound pool before the companion, and
 * gives her the body last. Checks runs her balance check and then a physics step; the check calls
 * back into the probe, whose overrides count the call, store its values or change her posture at
 * once. No animator is involved, so a test has to say itself, through FinishGetUp, that a get-up
 * has ended.
 */
#pragma once
// Fixture of the balance and impact suites: a small companion that records what her balance
// asks of her, standing on a three-muscle body (pelvis, spine2, spine3), with the director
// (routines, settings), a sound pool and tone clips for the three body sounds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "companion/body/CompanionImpacts.h"
#include "companion/save/CompanionSettings.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Character.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

#include "core/SpawnSupport.h"

namespace quom::test {

// Records the companion operations her balance and collisions call.
class BalanceProbe : public Character, public CompanionImpacts {
public:
  using Animation = CompanionAnimations::Animation;
  using VoiceLine = CompanionAnimations::VoiceLine;

  engine::Vector3 CalculateFloorPosition() override { return transform()->position(); }
  bool IsSittingOnFloor() override { return false; }
  void OnCharacterAwake() override {}
  // Left empty, so a world step alone runs no balance check. Checks calls it explicitly and Pass
  // lets time go by without one.
  void OnCharacterFixedUpdate() override {}
  void OnCharacterUpdate() override {}
  void OnCharacterLateUpdatePostIK() override {}

  // Kept in order and with repeats, since the tests compare the whole list as well as counting
  // single animations in it.
  std::vector<Animation> requests;
  std::vector<VoiceLine> spoken;
  std::vector<VoiceLine> screams;
  int   priorityResets   = 0;
  int   offBalanceCalls  = 0;
  int   anchorStops      = 0;
  int   teleports        = 0;
  float animationSpeed   = 1;
  bool  preview          = false;
  bool  legsInTransition = false;
  BodyState bodyState    = BodyState::STAND;
  Animation current      = Animation::STAND_HAPPY_IDLE1;
  engine::Vector3    teleportPosition;
  engine::Quaternion teleportRotation = engine::Quaternion::identity();

  engine::Ref<Marionel>          body;
  // These stay unset until SetUp and BuildBody fill them; the pelvis bone and the body come last,
  // after the muscles have been initiated.
  engine::Ref<engine::Transform> anchor, pelvisBone;

  engine::Object*    BalanceOwner() override { return this; }
  Marionel*          BalanceBody() override { return body.Get(); }
  engine::Transform* BalanceRoot() override { return transform(); }
  engine::Transform* AnimationAnchor() override { return anchor.Get(); }
  engine::Transform* AnimatedPelvis() override { return pelvisBone.Get(); }
  Animation BalanceCurrentAnimation() const override { return current; }
  BodyState BalanceBodyState() const override { return bodyState; }
  // Every animation her balance asks for is an off-balance one; it starts at once here.
  void RequestBalanceAnimation(Animation a) override {
    // Stands in for the start of the animation: the next check already sees her off balance and in
    // the new animation. FinishGetUp is the way back.
    requests.push_back(a);
    current    = a;
    hasBalance = false;
  }
  void ResetAnimationPriorities() override { ++priorityResets; }
  void EnterOffBalanceBodyState() override {
    ++offBalanceCalls;
    bodyState = BodyState::OFFBALANCE;
  }
  bool IsPreviewCompanion() const override { return preview; }
  bool LegsLayerInTransition() const override { return legsInTransition; }
  void SetAnimationSpeed(float s) override { animationSpeed = s; }
  void StopAnchorsForRagdoll() override { ++anchorStops; }
  // The interval is ignored and every call is recorded, so the size is the number of calls, not of
  // lines she would really say.
  void SpeakBalanceLineAtRandomIntervals(VoiceLine line, float, float) override { screams.push_back(line); }
  engine::Vector3 BalanceSoundPosition() override { return transform()->position(); }
  void TeleportForOutOfBounds(const engine::Vector3& p, const engine::Quaternion& q) override {
    ++teleports;
    teleportPosition = p;
    teleportRotation = q;
  }
  void SpeakImpactLine(VoiceLine line) override { spoken.push_back(line); }
  bool IsSpeakingLine(VoiceLine) const override { return false; }
  // The reactions asked, in order; each declines.
  std::vector<std::string> touches;
  bool TouchHeadpat(Item&) override { return Touch("headpat"); }
  bool TouchFacePoke(Item&) override { return Touch("face poke"); }
  bool TouchFootPoke(Item&) override { return Touch("foot poke"); }
  bool TouchTummyPoke(Item&) override { return Touch("tummy poke"); }
  bool Touch(const char* what) {
    touches.emplace_back(what);
    return false;
  }

  // The get-up animation has ended and a standing one began.
  void FinishGetUp() {
    // These three change together, and the next balance check then finds her standing and ends the
    // get-up. Tests therefore follow this with at least one check.
    hasBalance = true;
    bodyState  = BodyState::STAND;
    current    = Animation::STAND_HAPPY_IDLE1;
  }
};

inline engine::AudioClipPtr Tone(const std::string& name) {
  // 8000 * 5 samples of one channel at 8000 per second. The length matters: a sound begun early in
  // a test is still playing, and so still counted by Played, when the test looks again.
  return engine::AudioClip::FromSamples(name, std::vector<int16_t>(8000 * 5, 1000), 1, 8000);  // 5 s
}

inline std::shared_ptr<const SoundSet> OneClipSet(const std::string& clip) {
  auto set = std::make_shared<SoundSet>();
  set->name = clip;
  // With a single clip in the set, any pick gives the same sound.
  set->sounds.push_back(Tone(clip));
  return set;
}

class BalanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    engine::AudioSystem::SetDeviceDisabled(true);
    ResetProcessState();
    engine::Physics::ResetSettings();
    world = std::make_unique<engine::World>();
    director = Spawn<GameDirector>("Director");
    auto settings = std::make_shared<CompanionSettings>();
    settings->m_bodyImpactSoftSound = OneClipSet("soft");
    settings->m_bodyImpactHardSound = OneClipSet("hard");
    settings->m_getUpSound          = OneClipSet("getup");
    director->companionSettings     = settings;
    pool = Spawn<SoundManager>("SoundManager", [](SoundManager& m) {
      for (int i = 0; i < 4; ++i)
        m.audioSources.push_back(Spawn<engine::AudioSource>("pool" + std::to_string(i), [](engine::AudioSource& s) {
          // Otherwise a source could start by itself instead of when the pool uses it.
          s.SetPlayOnAwake(false);
        }));
    });
    her = Spawn<BalanceProbe>("Companion");
    her->anchor = engine::GameObject::Create("anchor", her->transform())->transform();
    BuildBody();
    // Ground at height 0 is under her from the start. A test takes it away with
    // groundHeight.reset(), which is what makes a check a miss.
    her->groundHeight = 0;
  }
  void TearDown() override {
    world.reset();
    engine::Physics::ResetSettings();
    ResetProcessState();
  }

  // Bones pelvis > spine2 > spine3 under the anchor, a muscle on each, set up as she wakes.
  void BuildBody() {
    engine::Transform* parent = her->anchor.Get();
    // Local offsets, each from the bone before: the bones stand 0.82, 0.94 and 1.10 above the
    // anchor.
    const engine::Vector3 at[3] = {{0, 0.82f, 0}, {0, 0.12f, 0}, {0, 0.16f, 0}};
    engine::GameObject* root = engine::GameObject::Create("Body");
    Marionel* m = root->AddComponent<Marionel>();
    m->targetRoot = engine::Ref<engine::Transform>(her->anchor.Get());
    engine::Rigidbody* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
      bones[i] = engine::GameObject::Create("bone" + std::to_string(i), parent)->transform();
      bones[i]->SetLocalPosition(at[i]);
      // Bones form a chain, so the next one hangs from this one. The muscles instead all sit side
      // by side under the body's root and are linked through their joints.
      parent = bones[i];
      engine::GameObject* go = engine::GameObject::Create("muscle" + std::to_string(i), root->transform());
      // Starts the muscle exactly on the bone it is to follow.
      go->transform()->SetPosition(bones[i]->position());
      go->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(0.2f, 0.1f, 0.1f));
      rbs[i] = go->AddComponent<engine::Rigidbody>();
      rbs[i]->SetMass(i == 0 ? 8.0f : 4.0f);
      auto* joint = go->AddComponent<engine::ConfigurableJoint>();
      joint->SetXMotion(engine::ConfigurableJointMotion::LOCKED);
      joint->SetYMotion(engine::ConfigurableJointMotion::LOCKED);
      joint->SetZMotion(engine::ConfigurableJointMotion::LOCKED);
      joint->SetAngularXMotion(engine::ConfigurableJointMotion::LIMITED);
      if (previous) joint->SetConnectedBody(previous);
      previous = rbs[i];
      Muscle muscle;
      muscle.joint  = engine::Ref<engine::ConfigurableJoint>(joint);
      muscle.target = engine::Ref<engine::Transform>(bones[i]);
      // Only the top muscle keeps its limits at all times. The get-up test relies on the
      // difference: muscle 1 is set free while muscle 2 stays limited.
      muscle.props.alwaysOnAngularLimits = i == 2;
      m->muscles.push_back(muscle);
    }
    // The pelvis begins without gravity, so a test can see that losing balance turns it on.
    rbs[0]->SetUseGravity(false);
    world->StepFrame(engine::Time::fixedDeltaTime());
    m->FixMusclePositionsAndRotations();
    // A failure here leaves BuildBody alone, so SetUp still runs to its end with no body set. The
    // framework then skips the test itself, because a fatal failure has been recorded.
    ASSERT_TRUE(m->Initiate());
    her->body       = m;
    her->pelvisBone = bones[0];
  }

  // n balance checks, one per physics step (the routines advance with the steps).
  void Checks(int n) {
    for (int i = 0; i < n; ++i) {
      // The check comes before the step, so what it starts has already advanced by one step on
      // return. A test that needs the state right after a check calls FixedUpdateBalanceCheck
      // itself.
      her->FixedUpdateBalanceCheck();
      world->StepFrame(engine::Time::fixedDeltaTime());
    }
  }
  void Pass(float seconds) {
    // The margin stops rounding from adding a step: 0.6 s at 0.02 s makes 30.
    for (float t = 0; t < seconds - 1e-4f; t += engine::Time::fixedDeltaTime())
      world->StepFrame(engine::Time::fixedDeltaTime());
  }
  // She lies still: every muscle at rest.
  void LieStill() {
    for (engine::Rigidbody* rb : rbs) {
      // Gravity stays off afterwards until something turns it on again. Steps can set the muscles
      // moving, so this is repeated before each check that should find her still.
      rb->SetUseGravity(false);
      rb->SetVelocity(engine::Vector3::zero());
      rb->SetAngularVelocity(engine::Vector3::zero());
    }
  }
  // One-shot sounds the pool is playing.
  int Played() const {
    int n = 0;
    // A handle whose source no longer exists counts as nothing.
    for (const SoundManager::HandlePtr& h : pool->handles)
      if (engine::AudioSource* s = h->source.Get()) n += s->oneShotCount();
    return n;
  }

  std::unique_ptr<engine::World> world;
  GameDirector*      director = nullptr;
  SoundManager*      pool     = nullptr;
  BalanceProbe*      her      = nullptr;
  // Both arrays share their index: 0 is the pelvis, 1 spine2 and 2 spine3.
  engine::Transform* bones[3]{};
  engine::Rigidbody* rbs[3]{};
};

}  // namespace quom::test
