// Containers.
// [SECTION] Content, saving and creation
// [SECTION] Amounts, receiving and the fill
// [SECTION] Tipping and spilling
// [SECTION] Sloshing
// [SECTION] Status text and geometry
// [SECTION] Keyboard dumping and stirring
// [SECTION] Surface settings

#include "props/substances/Container.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "core/menus/StatusBar.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/animation/Animator.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/PropsText.h"
#include "props/RoutineHost.h"
#include "props/substances/ContainerLid.h"

namespace quom {

using engine::Vector3;
using Anim = Player::Animation;

REGISTER_COMPONENT(Container);

using props_text::Fixed2;
using props_text::Shortest;

// [SECTION] Content, saving and creation

void Container::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("m_allowLid", m_allowLid);
  v.Visit("m_lidHeight", m_lidHeight);
  v.Visit("m_lidPlacementHeightOffset", m_lidPlacementHeightOffset);
  v.Visit("lidRadius", lidRadius);
  v.Visit("lidThickness", lidThickness);
  v.Visit("substanceGrowSMR", substanceGrowSMR);
  v.Visit("maxSubstanceAmount", maxSubstanceAmount);
  v.Visit("m_substanceAmount", m_substanceAmount);
  v.Visit("instantSpill", instantSpill);
  v.Visit("fillSound", fillSound);
  v.Visit("spillSound", spillSound);
  v.Visit("storageSubstance", storageSubstance);
  v.Visit("substanceGrowBSName", substanceGrowBSName);
  v.Visit("substanceName", substanceName);
  v.Visit("hideSMRIfEmpty", hideSMRIfEmpty);
  v.Visit("substanceSpillFX", substanceSpillFX);
  v.Visit("substanceSpill", substanceSpill);
  v.Visit("substanceSurfaceSim", substanceSurfaceSim);
  v.Visit("liquidPitchBSEnd", liquidPitchBSEnd);
  v.Visit("mixerSphereHeight", mixerSphereHeight);
  v.Visit("mixerSphereRadius", mixerSphereRadius);
  v.Visit("playerKeyboardMixAnimations", playerKeyboardMixAnimations);
  v.Visit("emptyContentsAnim", emptyContentsAnim);
}

const std::vector<QuomProperty>& Container::savedProperties() const {
  // Built on the first call and shared by every container; "this" serves only during that call, to
  // reach the Item table being extended.
  static const auto table = [this] {
    QuomProperty amount = SavedProperty("substanceAmount", &Container::m_substanceAmount);
    // NaN or infinity in a save would spill an unbounded amount; the start value stays.
    amount.keepUnlessFinite = true;
    return SavedPropertyTable(this->Item::savedProperties(), {amount});
  }();
  return table;
}

void Container::OnItemAwake() {
  if (!substanceSurfaceSim.empty() && !m_surfaceSim) m_surfaceSim = SubstanceSurfaceSim::Load(substanceSurfaceSim);
  if (!fillSound.empty() && !m_fillClip) m_fillClip = engine::AudioClip::Load(fillSound);
  if (!spillSound.empty() && !m_spillClip) m_spillClip = engine::AudioClip::Load(spillSound);
  // -1 stands for a missing shape, and each place that writes these weights tests for it, so a
  // mesh without the pitch shapes simply shows no tilt.
  substanceGrowBS = substancePitchPosBS = substancePitchNegBS = -1;
  if (engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get()) {
    // The contents mesh is a child: its own creation, which loads its mesh, may come later.
    if (!smr->sharedMesh() && !smr->m_mesh.empty())
      if (std::shared_ptr<engine::Mesh> named = engine::Mesh::Find(smr->m_mesh)) smr->SetSharedMesh(std::move(named));
    if (const engine::Mesh* mesh = smr->sharedMesh().get()) {
      substanceGrowBS     = mesh->GetBlendShapeIndex(substanceGrowBSName);
      substancePitchPosBS = mesh->GetBlendShapeIndex("pitch+");
      substancePitchNegBS = mesh->GetBlendShapeIndex("pitch-");
    }
    if (substanceGrowBS < 0)
      engine::LogError("[Container] " + gameObject()->name() + ": the contents mesh has no blend shape \"" +
                       substanceGrowBSName + "\"");
  }
  // A change of 0 still clamps the starting amount into 0..maxSubstanceAmount and sets the fill
  // weight to match. It must follow the shape lookup above, or there would be no index to write
  // to.
  ChangeSubstanceAmount(0);
  CheckLiquidMove();
}

void Container::OnPostPickup() {
  if (Character* owner = mainOwner(); owner && owner->characterType() == Character::Type::PLAYER)
    AddStateListeners(static_cast<Player*>(owner));
  OnUpdateStatusBar();
  lastPickupTime = engine::Time::time();
}

void Container::OnPreDrop() { ExitMixing(); }

void Container::OnItemDestroy() { ExitMixing(); }

// [SECTION] Amounts, receiving and the fill

void Container::ChangeSubstanceAmount(float amountChange) {
  ChangeSpecificSubstanceAmount(substanceGrowSMR.Get(), maxSubstanceAmount, substanceGrowBS, amountChange,
                                m_substanceAmount);
}

// Updates amount in place, so a caller can drive another mesh with its own maximum and shape.
// Without a mesh, or with a maximum not above zero, nothing changes, not even the amount. With
// amount 2.5 and maximum 10, a change of 3 gives 5.5 and weight 55; a change of -4 gives 0, which
// also hides the mesh if hideSMRIfEmpty is set.
void Container::ChangeSpecificSubstanceAmount(engine::SkinnedMeshRenderer* mesh, float maxAmount, int blendShapeIndex,
                                              float amountChange, float& amount) {
  if (!(maxAmount > 0) || !mesh) return;
  amount = std::clamp(amount + amountChange, 0.0f, maxAmount);
  // NaN gets through std::clamp because its comparisons are all false.
  if (!std::isfinite(amount)) amount = 0;  // a change that was no number leaves it empty, not broken
  const float weight = amount / maxAmount * 100;
  if (blendShapeIndex >= 0) mesh->SetBlendShapeWeight(blendShapeIndex, weight);
  if (hideSMRIfEmpty) mesh->SetEnabled(weight > 0);
  OnUpdateStatusBar();
}

bool Container::AttemptReceiveSubstanceSpill(Substance substance, float amount) {
  // The negated test refuses NaN as well as zero and negative amounts.
  if (!(amount > 0)) return false;
  return OnReceiveSubstanceSpill(substance, amount);
}

// True means that a fill was started, not that the contents have arrived: they are added over the
// frames of the fill. A full container accepts too, and the clamp drops what does not fit.
bool Container::OnReceiveSubstanceSpill(Substance substance, float amount) {
  if (substance != storageSubstance || isLidClosed()) return false;
  const engine::Ref<Container> self(this);
  AnimationChangeFill(amount, [self](float change) {
    if (Container* c = self.Get()) c->ChangeSubstanceAmount(change);
  });
  return true;
}

void Container::AnimationChangeFill(float changeAmount, FillAmountChangeCallback animateCallback) {
  // One sound per stretch of filling: the sink offers a little every physics step, and each
  // offer is a fill of its own.
  if (m_fillRoutines == 0) PlayOneShotHere(m_fillClip);
  // Counts the fills in progress. Each FillRoutine lowers it at its end, so the sound can play
  // again only once no fill is left.
  ++m_fillRoutines;
  PropsRoutineHost(this)->StartRoutine(FillRoutine(engine::Ref<Container>(this), changeAmount, std::move(animateCallback)));
}

// Hands the amount on at a steady rate: an offer of 3 with a frame of 0.02 s adds 2 * 3 * 0.02 =
// 0.12. The factor 2 makes the shares add up to the offer only while kFillDuration is half a
// second, so the two must change together.
engine::Routine Container::FillRoutine(engine::Ref<Container> self, float changeAmount, FillAmountChangeCallback callback) {
  // The last frame's share is cut at the end of the fill, so the total is exactly the amount
  // offered, whatever the frame times.
  float t = 0;
  for (;;) {
    // Tested after each wait, because the container can be destroyed between frames.
    if (!self) co_return;
    const float next = std::clamp(t + engine::Time::deltaTime(), 0.0f, kFillDuration);
    if (callback) callback(2 * changeAmount * (next - t));
    t = next;
    if (t >= kFillDuration) break;
    co_await engine::NextFrame();
  }
  if (Container* c = self.Get()) --c->m_fillRoutines;
}

bool Container::SetLid(ContainerLid* newLid) {
  if (!m_allowLid) return false;
  lid = newLid;
  return true;
}

// [SECTION] Tipping and spilling

void Container::OnItemLateUpdatePostIK() {
  Item::OnItemLateUpdatePostIK();
  CheckLiquidMove();
  // tipReset is still true on the first tipped frame, which is how OnSpillContents limits the
  // sound and the instant spill to once per tip. It is therefore cleared after the call, and set
  // again only when the container is no longer tipped.
  if (IsTippingOver()) {
    OnSpillContents();
    tipReset = false;
  } else {
    if (!tipReset && !instantSpill) SetSubstanceSpillFXEmission(false);
    tipReset = true;
  }
}

bool Container::IsTippingOver() const {
  // Holds back spilling just after a pickup, while the container may still be swinging into the
  // hand.
  if (engine::Time::time() - lastPickupTime < kTipGrace) return false;
  // up().y is the cosine of the tilt: 1 upright, 0 on its side. A liquidPitchBSEnd of 0.5 would
  // mean tipping starts beyond 60 degrees. Motion is left out here, unlike in GetLiquidPitchRatio,
  // so shaking an upright container sloshes it but does not spill it.
  return transform()->up().y < liquidPitchBSEnd;
}

void Container::OnSpillContents() {
  SubstanceSpill* spill = substanceSpill.Get();
  engine::ParticleSystem* fx = substanceSpillFX.Get();
  if (isLidClosed() || !(m_substanceAmount > 0) || !spill || !fx) return;
  engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get();
  auto emptyLook = [&] {
    if (smr && substanceGrowBS >= 0) smr->SetBlendShapeWeight(substanceGrowBS, 0);
  };
  if (tipReset) {
    PlayOneShotHere(m_spillClip);
    if (instantSpill) {
      emptyLook();
      // Only whole units spill: 3.7 gives n = 3 and 30 particles, or m_maxParticles if that is
      // lower, and the 0.7 goes when the amount is zeroed below. The product is taken in 64 bits
      // so that a large n cannot overflow.
      const int n = Tools::SafeFloorToInt(m_substanceAmount);
      fx->Emit(int(std::min<int64_t>(int64_t(10) * n, fx->m_maxParticles)));
      engine::Log("[Container] " + gameObject()->name() + " spills " + std::to_string(n) + " " +
                  std::string(engine::EnumName(spill->substance)));
      const engine::Ref<Container> self(this);
      spill->BeginInstantSpill(n, true);
      // The spill may lead to this container's destruction, so no member is touched before this
      // test.
      if (!self) return;
      // Set directly, because ChangeSubstanceAmount returns early without a contents mesh or a
      // usable maximum. When it does not, it brings the weight and visibility into line.
      m_substanceAmount = 0;
      ChangeSubstanceAmount(0);
      OnUpdateStatusBar();
      return;
    }
    engine::Log("[Container] " + gameObject()->name() + " pours " + std::string(engine::EnumName(spill->substance)));
  }
  // Pouring: the surface shows empty while it pours, the amount itself stays.
  emptyLook();
  SetSubstanceSpillFXEmission(true);
  spill->BeginContinuousSpill(0.5f);
  ChangeSubstanceAmount(0);
  OnUpdateStatusBar();
}

void Container::SetSubstanceSpillFXEmission(bool enable) {
  engine::ParticleSystem* fx = substanceSpillFX.Get();
  if (!fx) return;
  if (enable) fx->Play();
  else fx->Stop();
}

void Container::PlayOneShotHere(const engine::AudioClipPtr& clip) {
  if (!clip) return;
  if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
}

// [SECTION] Sloshing

namespace {
// The container's up leaned by its own motion, normalised (zero when it cancels out).
Vector3 LeanedUp(const Container& c) {
  // Moving at 1 m/s along x with influence 1, an upright container gives (0,1,0) - (1,0,0) =
  // (-1,1,0), whose normalised y is 0.707: the same as a 45 degree tilt.
  const float influence = c.surfaceSim() ? c.surfaceSim()->parentVelocityInfluence : 1.0f;
  Vector3 v = c.transform()->up();
  if (engine::Rigidbody* body = c.rigidBody()) v = v - body->velocity() * influence;
  return v.normalized();
}
}  // namespace

float Container::GetLiquidPitchRatio() const {
  // Runs from 0 at level, which is anything from 0.98 up, to 1 at liquidPitchBSEnd and beyond.
  // With an end of 0.5, a leaned y of 0.74 lies halfway and gives 0.5.
  return 1 - Tools::GetClampedRatio(liquidPitchBSEnd, 0.98f, LeanedUp(*this).y);
}

void Container::CheckLiquidMove() {
  if (!m_surfaceSim) return;
  // Both values must be small to skip the slosh: a container that is upright again may still show
  // an old tilt that has to be brought back.
  if (GetLiquidPitchRatio() < 0.05f && m_pitchWeight < 4) return;
  if (liquidPitchRoutine.Running()) return;
  // Puts the shown tilt at the present lean, so the routine starts with no distance to close. The
  // Running test above keeps a second routine from driving the same weight.
  SetPitchWeight(100 * GetLiquidPitchRatio());
  liquidPitchRoutine = PropsRoutineHost(this)->StartRoutine(LiquidPitchRoutine(engine::Ref<Container>(this)));
}

void Container::SetPitchWeight(float d) {
  m_pitchWeight = d;
  engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get();
  if (!smr) return;
  // The renderer keeps weights within 0..100: the tilt's own value is kept here, so the
  // swing past level shows on "pitch-" and still pulls back.
  if (substancePitchPosBS >= 0) smr->SetBlendShapeWeight(substancePitchPosBS, d);
  // A tilt of 30 shows as 30 on "pitch+" and 0 on "pitch-"; a tilt of -12 shows as 0 and 12.
  if (substancePitchNegBS >= 0) smr->SetBlendShapeWeight(substancePitchNegBS, -d);
}

// A damped spring, advanced once per physics step: the gap between the lean and the shown tilt
// feeds a velocity, the velocity moves the tilt, and the routine ends after a long enough calm.
engine::Routine Container::LiquidPitchRoutine(engine::Ref<Container> self) {
  float calm = 0;
  for (;;) {
    Container* c = self.Get();
    if (!c) co_return;
    const SubstanceSurfaceSim sim = c->m_surfaceSim ? *c->m_surfaceSim : SubstanceSurfaceSim{};
    const float dt = engine::Time::fixedDeltaTime();
    const float w  = c->m_pitchWeight / 100;
    const float r  = c->GetLiquidPitchRatio();
    // friction is the share of velocity kept per step, so a smaller value calms sooner. With w
    // 0.2, r 0.6, no velocity, dt 0.02 and acceleration 5, the velocity becomes 0.04 and the
    // weight 24. Velocity is tilt per step, not per second, so another physics step length changes
    // the feel.
    c->liquidPitchVel = c->liquidPitchVel * sim.friction + (r - w) * dt * sim.acceleration;
    c->SetPitchWeight((w + c->liquidPitchVel) * 100);
    if (engine::SkinnedMeshRenderer* smr = c->substanceGrowSMR.Get()) {
      engine::Transform* surface = smr->transform();
      const Vector3 n  = LeanedUp(*c);
      const Vector3 up = c->transform()->up();
      // The horizontal part of the lean, reversed, is the heading the surface turns to. It is zero
      // when the lean is exactly vertical; the length test below then keeps the old heading.
      const Vector3 f(-n.x, 0, -n.z);
      // Keeps the up vector from pointing downwards when the container is upside down.
      const Vector3 u(up.x, std::max(up.y, 0.0f), up.z);
      if (f.sqrMagnitude() >= 1e-10f && u.sqrMagnitude() >= 1e-10f)
        surface->SetRotation(engine::Quaternion::LerpUnclamped(surface->rotation(), engine::Quaternion::LookRotation(f, u),
                                                               r * dt * sim.yawRotateSpeed));
      // Keeps only the turn about the container's own axis; the tilt is shown by the blend shapes,
      // not by rotating the surface.
      surface->SetLocalEulerAngles(Vector3(0, surface->localEulerAngles().y, 0));
    }
    // The calm has to be unbroken: at the turning point of a swing the velocity is near zero for a
    // moment, and that must not end the routine.
    if (std::fabs(c->liquidPitchVel) < 0.001f) calm += dt;
    else calm = 0;
    if (calm >= kCalmTime) break;
    co_await engine::NextPhysicsStep();
  }
  if (Container* c = self.Get()) c->liquidPitchRoutine = {};
}

void Container::OnContainerCollisionEnter(const engine::Collision&) { CheckLiquidMove(); }

// [SECTION] Status text and geometry

int32_t Container::StatusCount(float amount) {
  // Whole tenths, rounded to 1e-4 first: a stored 2.9 is 2.9000001 and must not count as 3.
  double tenths = std::round(double(amount) * 10 * 1e4) / 1e4;
  // Rounding up to tenths and then dividing by ten moves the count up only within the last tenth:
  // 2.9 gives 29 and shows 2, 2.91 gives 30 and shows 3, 0.05 gives 1 and shows 0. The clamp keeps
  // a huge amount within what the integer conversion can hold.
  tenths = std::clamp(std::ceil(tenths), -2e9, 2e9);
  return int32_t(int64_t(tenths) / 10);
}

std::string Container::StatusText() const {
  if (!(m_substanceAmount > 0)) return "";
  return std::to_string(StatusCount(m_substanceAmount)) + " " + substanceName;
}

void Container::OnUpdateStatusBar() {
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->SetInfoText(StatusText(), 0);
}

bool Container::IsPointWithinLidArea(const Vector3& point) const {
  const Vector3 p = transform()->InverseTransformPoint(point);
  // A flat cylinder in the container's own space, so it tilts along with it. lidThickness reaches
  // both above and below m_lidHeight, which makes the band twice as high.
  return p.x * p.x + p.z * p.z <= lidRadius * lidRadius && std::fabs(p.y - m_lidHeight) < lidThickness;
}

bool Container::IsPointInsideMixingHalfSphere(const Vector3& point) const {
  const Vector3 p = transform()->InverseTransformPoint(point);
  const Vector3 centre(0, mixerSphereHeight, 0);
  // Only the lower half of the sphere counts. With height 0.1 and radius 0.08, the point (0.05,
  // 0.05, 0) is inside, since 0.005 <= 0.0064, while any point at y 0.12 is outside.
  return (p - centre).sqrMagnitude() <= mixerSphereRadius * mixerSphereRadius && p.y < mixerSphereHeight;
}

std::string Container::SummaryState() const {
  std::string line = Fixed2(m_substanceAmount) + "/" + Shortest(maxSubstanceAmount) + " " +
                     std::string(engine::EnumName(storageSubstance)) + " \"" + StatusText() + "\"";
  if (isLidClosed()) line += " lid";
  return line;
}

// [SECTION] Keyboard dumping and stirring

PlayerHandState* Container::HoldingPlayerHand() const { return dynamic_cast<PlayerHandState*>(mainOccupyState()); }

void Container::OnItemLateUpdate() {
  // This call passes false for allowMixing, so it offers dumping alone, and only while there is
  // something to dump; stirring needs a caller that passes true.
  Character* owner = mainOwner();
  if (owner && owner->characterType() == Character::Type::PLAYER && owner == GameDirector::player.Get())
    UpdatePlayerKeyboardMixingInteraction(static_cast<Player*>(owner), false, m_substanceAmount > 0);
}

// Reads the clicks of both hands and only asks for animations. isMixing is not set here: it
// follows in OnPlayerHandAnimationChange once an animation really changes, so a click takes effect
// through that listener.
void Container::UpdatePlayerKeyboardMixingInteraction(Player* player, bool allowMixing, bool allowDumping) {
  if (!player || player->controls() != Player::ControlType::KEYBOARD) return;
  PlayerHandState* holding = HoldingPlayerHand();
  if (!holding) return;
  PlayerHandState* other = holding->otherPlayerHandState();
  auto both = [&](Anim anim) {
    for (PlayerHandState* hand : {holding, other})
      if (hand && hand->animSys()) hand->animSys()->SetTargetAnimation(anim);
  };
  // A keyboard player sets a container down with the alternative key held: that click is a
  // drop, and must not tip the contents out on the way down.
  if (holding->actionState.isDown() && !player->keyboardAlt) {
    holding->actionState.Consume();
    if (isMixing) both(Anim::IDLE);
    else if (allowDumping && holding->animSys()) holding->animSys()->SetTargetAnimation(emptyContentsAnim);
  }
  if (isMixing) {
    if (other && other->actionState.isHeldDown()) {
      if (allowMixing) {
        if (engine::Animator* animator = player->GetAnimator()) {
          static const int mixLoopID = Instance::AnimatorParameterID("mixLoop");
          // The stir is advanced by hand, and only while the other hand's button is held, so
          // letting go freezes it where it is.
          animator->SetFloat(mixLoopID, animator->GetFloat(mixLoopID) + engine::Time::deltaTime() * kMixLoopRate);
        }
      } else if (other->animSys()) {
        other->animSys()->SetTargetAnimation(Anim::IDLE);
      }
    }
    // Catches the click made with the alternative key held, which the first test passes over: it
    // ends the stirring too.
    if (holding->actionState.isDown()) {
      holding->actionState.Consume();
      both(Anim::IDLE);
    }
  } else if (other && other->actionState.isDown() && allowMixing && playerKeyboardMixAnimations.size() == 4) {
    // The free hand stirs, so a container in the right hand selects the left-hand animation. The
    // list is indexed by the enum, hence the test for exactly four entries.
    const auto type = holding->rightSide() ? PlayerKeyboardMixAnimType::MIX_IN_LEFT : PlayerKeyboardMixAnimType::MIX_IN_RIGHT;
    both(playerKeyboardMixAnimations[size_t(type)]);
  }
}

void Container::AddStateListeners(Player* player) {
  if (!player) return;
  // Takes off the earlier listeners first, so a repeated pickup does not leave two sets behind.
  RemoveStateListeners(m_listenedPlayer.Get());
  m_listenedPlayer = player;
  const engine::Ref<Container> self(this);
  // The key gives the lambda an identity, and RemoveStateListeners must build the same one to find
  // it again.
  player->AddOnAnimationChangeListener(engine::CallbackKey::Member(this, &Container::OnPlayerHandAnimationChange),
                                       [self](bool right, Anim oldAnim, Anim newAnim) {
                                         if (Container* c = self.Get()) c->OnPlayerHandAnimationChange(right, oldAnim, newAnim);
                                       });
  if (PlayerHandState* holding = HoldingPlayerHand())
    if (PlayerHandState* other = holding->otherPlayerHandState()) {
      other->onItemChange.Add(this, &Container::OnCharacterMixerHandItemChange);
      // Remembered because, by the time of removal, the container may have left the hand and
      // HoldingPlayerHand could no longer lead to it.
      m_listenedOtherHand = other;
    }
}

void Container::RemoveStateListeners(Player* player) {
  if (player) player->RemoveOnAnimationChangeListener(engine::CallbackKey::Member(this, &Container::OnPlayerHandAnimationChange));
  if (PlayerHandState* other = m_listenedOtherHand.Get()) other->onItemChange.Remove(this, &Container::OnCharacterMixerHandItemChange);
  m_listenedOtherHand = nullptr;
  if (player == m_listenedPlayer.Get()) m_listenedPlayer = nullptr;
}

void Container::RestorePlayerHandAnimations(Player* player) {
  if (!player || !isMixing) return;
  // Cleared before the animations are set: going idle can call OnPlayerHandAnimationChange, which
  // calls this method again, and that call must stop at the isMixing test.
  isMixing = false;
  for (PlayerHandState* hand : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    if (hand && hand->animSys()) hand->animSys()->SetTargetAnimation(Anim::IDLE);
}

void Container::OnPlayerHandAnimationChange(bool, Anim, Anim newAnim) {
  // The side is ignored, so either hand moving to an animation outside the list ends the stirring
  // for both.
  if (playerKeyboardMixAnimations.size() != 4) return;
  if (std::find(playerKeyboardMixAnimations.begin(), playerKeyboardMixAnimations.end(), newAnim) !=
      playerKeyboardMixAnimations.end())
    isMixing = true;
  else
    RestorePlayerHandAnimations(m_listenedPlayer.Get());
}

void Container::OnCharacterMixerHandItemChange(OccupyState*, Item* oldItem, Item* newItem) {
  // Stirring ends here only when the hand is left empty after holding a pestle; a swap for another
  // item does not count.
  if (newItem || !oldItem || !oldItem->settings() || oldItem->settings()->itemType != Item::Type::PESTLE) return;
  RestorePlayerHandAnimations(m_listenedPlayer.Get());
}

void Container::ExitMixing() {
  // Read first, because RemoveStateListeners clears m_listenedPlayer. The listeners come off
  // before the hands go idle, so that change does not call back into a container being dropped or
  // destroyed. A second call finds no player and changes nothing.
  Player* player = m_listenedPlayer.Get();
  RemoveStateListeners(player);
  RestorePlayerHandAnimations(player);
}

// [SECTION] Surface settings

namespace {
using SimCache = std::map<std::string, std::shared_ptr<const SubstanceSurfaceSim>, std::less<>>;
SimCache& Sims() {
  static SimCache cache;
  return cache;
}
}  // namespace

std::shared_ptr<const SubstanceSurfaceSim> SubstanceSurfaceSim::Load(std::string_view name) {
  // Containers that use the same name share one settings object. Failures are not stored, so a bad
  // name is tried and logged again at the next call.
  if (auto it = Sims().find(name); it != Sims().end()) return it->second;
  // The name becomes part of a path, so it is checked before the path is built.
  if (!engine::Mesh::IsPlainFileName(name)) {
    engine::LogError("[Container] \"" + engine::ClipForLog(name, 64) + "\" is not a plain settings name");
    return nullptr;
  }
  const std::string path = engine::Content::Path("settings/substances/" + std::string(name) + ".json");
  std::string text, error;
  engine::Json json;
  // Parsing runs only on text that was read, and reading is limited to 65536 bytes.
  if (!engine::ReadTextFile(path, text, size_t(64) << 10, &error) || !engine::ParseJson(text, json, error) ||
      !json.is_object()) {
    engine::LogError("[Container] Could not read surface settings " + path + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  auto sim = std::make_shared<SubstanceSurfaceSim>();
  // A missing or null key keeps the built-in value, so a file may list just what it changes; a
  // value that is not a number is logged and also leaves it.
  auto read = [&](const char* key, float& out) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return;
    float v = 0;
    if (engine::JsonToFloat(*it, v)) out = v;
    else engine::LogError("[Container] " + path + ": \"" + key + "\" is not a number");
  };
  read("yawRotateSpeed", sim->yawRotateSpeed);
  read("acceleration", sim->acceleration);
  read("friction", sim->friction);
  read("parentVelocityInfluence", sim->parentVelocityInfluence);
  Sims().emplace(std::string(name), sim);
  return sim;
}

// Containers keep the settings they already hold through their shared pointers; only later loads
// read the files again.
void SubstanceSurfaceSim::ClearCache() { Sims().clear(); }

}  // namespace quom
