// Pointing, selection, the fixture and wait-at commands, the VR gesture detectors, firing a
// gesture and the icon.
#include "player/ObjectFingerPointer.h"

#include <algorithm>
#include <cmath>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/GameDirector.h"
#include "core/director/Mechanism.h"
#include "core/foundations/DevTools.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Item.h"
#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

// Turns the press and release of a pointing hand, and the motion of tracked hands, into commands
// for the selected companions. A press casts a ray and stores what it hit. A quick release then
// starts a short delay, after which the hit companion is toggled or the selection is sent to the
// hit mechanism, while a second press within that delay starts a timed hold that sends the
// selection to the stored point. The gesture detectors end in FireGesture, which shows the icon
// and informs the selection. Both ways share selectedCompanions and a single icon. The routines
// may outlive this component, so they hold a Ref to it and test it again after waiting.
REGISTER_COMPONENT(ObjectFingerPointer);

using engine::Vector3;
using Gesture = ObjectFingerPointer::Gesture;

const int ObjectFingerPointer::clockProgressID = engine::Shader::PropertyToID("_ClockProgress");
const int ObjectFingerPointer::alphaID         = engine::Shader::PropertyToID("_Alpha");

namespace {
double Now() { return engine::Time::time(); }

std::string Text(const engine::Component* c) { return c ? c->gameObject()->name() : std::string("none"); }

// The companion a hit belongs to: on the collider or above it, or, for a part of her physical
// body (which lives outside her hierarchy), the one above the skeleton that body follows.
Companion* CompanionOf(engine::Transform* t) {
  if (Companion* c = Tools::SearchTransformAncestors<Companion>(t)) return c;
  Marionel* body = Tools::SearchTransformAncestors<Marionel>(t);
  return body ? Tools::SearchTransformAncestors<Companion>(body->targetRoot.Get()) : nullptr;
}

void ContinueTutorial(Player* p, PauseMenu::MenuTutorial phase) {
  if (PauseMenu* book = p ? p->pauseMenu() : nullptr) book->ContinueTutorial(phase);
}
}  // namespace

void ObjectFingerPointer::GestureHand::Fields(engine::FieldVisitor& v) {
  v.Visit("gestureTarget", gestureTarget);
  v.Visit("playerHandState", playerHandState);
}

// The texture and sound lists are visited as file names. Awake loads them into gestureTextures and
// gestureSounds, the arrays used at run time.
void ObjectFingerPointer::Fields(engine::FieldVisitor& v) {
  v.Visit("gestureDisplay", gestureDisplay);
  v.Visit("gestureTextures", m_gestureTextureFiles);
  v.Visit("gestureSounds", m_gestureSoundNames);
  v.Visit("newSelectionSound", m_newSelectionSound);
  v.Visit("gestureHands", gestureHands);
  v.Visit("m_player", m_player);
}

// Both name lists are indexed by the value of Gesture, so their order has to follow that enum. A
// list that is too short, or an empty name, leaves that gesture without a texture or sound. An
// icon without a Renderer leaves gestureDisplayMat unset, and PlayDisplayRoutine then returns at
// once.
void ObjectFingerPointer::Awake() {
  gestureHands.resize(2);
  for (size_t i = 0; i < size_t(kGestureCount); ++i) {
    if (i < m_gestureTextureFiles.size() && !m_gestureTextureFiles[i].empty())
      gestureTextures[i] = engine::Image::LoadSprite(m_gestureTextureFiles[i]);
    if (i < m_gestureSoundNames.size() && !m_gestureSoundNames[i].empty())
      gestureSounds[i] = engine::AudioClip::Load(m_gestureSoundNames[i]);
  }
  if (!m_newSelectionSound.empty()) newSelectionSound = engine::AudioClip::Load(m_newSelectionSound);
  if (engine::GameObject* icon = gestureDisplay.Get()) {
    if (auto* r = icon->GetComponent<engine::Renderer>()) gestureDisplayMat = r->material();
    icon->SetActive(false);
  }
}

// A player assigned to the component wins; the director's player is the fallback. The result can
// still be null, and callers test for it.
Player* ObjectFingerPointer::player() const {
  if (Player* p = m_player.Get()) return p;
  return GameDirector::player.Get();
}

// Routines run on the director when there is one, so they do not depend on this component to keep
// running. A routine that uses the component must therefore take a Ref and not rely on this.
engine::RoutineHandle ObjectFingerPointer::Host(engine::Routine routine) {
  if (GameDirector* d = GameDirector::instance.Get()) return d->StartRoutine(std::move(routine));
  return StartRoutine(std::move(routine));
}

void ObjectFingerPointer::StopPointingRoutine() {
  pointingRoutine.Stop();
  pointingRoutine = {};
}

// Removes entries whose companion is gone, then returns a copy. Callers can loop over the copy
// while the calls they make change selectedCompanions. The copy holds plain pointers, so a loop
// whose calls might destroy a companion has to test IsAlive before each use.
std::vector<Companion*> ObjectFingerPointer::LiveSelection() {
  std::erase_if(selectedCompanions, [](const engine::Ref<Companion>& c) { return !c; });
  std::vector<Companion*> out;
  for (const auto& c : selectedCompanions) out.push_back(c.Get());
  return out;
}

// Expects a live companion: null would match an entry whose companion is gone and which
// LiveSelection has not yet removed.
bool ObjectFingerPointer::IsSelected(const Companion* companion) const {
  return std::any_of(selectedCompanions.begin(), selectedCompanions.end(),
                     [&](const engine::Ref<Companion>& c) { return c.Get() == companion; });
}

// The rings are switched off before the list is emptied, as the list is the only way here to reach
// them.
void ObjectFingerPointer::ClearSelection() {
  for (Companion* c : LiveSelection())
    if (CharacterSelectionTarget* ring = c->characterSelectionTarget()) ring->OnUnselected();
  selectedCompanions.clear();
}

// [SECTION] Pointing

void ObjectFingerPointer::PointDown(PlayerHandState* hand) {
  // Stopping first is what makes a second press replace the pending selection check. Otherwise
  // ValidateLastPointing would still toggle or command in the middle of the hold.
  StopPointingRoutine();
  if (!hand || hand->occupied()) return;
  // pointedShort is true only between a quick release and the end of its check, so a press that
  // finds it set is the second of a pair. That press does not cast a new ray; the wait-at command
  // uses the point of the first one.
  if (!pointedShort) OnPoint(hand);
  else pointingRoutine = Host(ValidateWaitAt(engine::Ref<ObjectFingerPointer>(this)));
}

void ObjectFingerPointer::PointUp(PlayerHandState* hand) {
  if (!hand) return;
  // This is the release of the second press, or of a hand that is now holding something. If the
  // hold is still running it is cancelled and its icon hidden. If the hold has completed, the
  // handle is already empty and the confirming icon plays on.
  if (pointedShort || hand->occupied()) {
    if (pointingRoutine.Running()) {
      StopPointingRoutine();
      StopDisplayRoutine();
    }
    pointedShort = false;
    return;
  }
  Player* p = player();
  const float limit = p && p->controls() == Player::ControlType::VR ? kShortPointVR : kShortPointDesktop;
  // Only a press shorter than the limit counts as pointing. A longer one leaves the stored hit
  // unused and does not arm the second press.
  if (Now() - hand->gripState.lastDownTime < limit) {
    pointedShort    = true;
    pointingRoutine = Host(ValidateLastPointing(engine::Ref<ObjectFingerPointer>(this)));
  } else {
    pointedShort = false;
  }
}

void ObjectFingerPointer::OnPoint(PlayerHandState* hand) {
  Player* p = player();
  if (!p) return;
  const bool vr = p->controls() == Player::ControlType::VR;
  // In VR the ray leaves the hand's pointer, otherwise the player's head, so on the desktop the
  // player points at what they look at.
  const engine::Transform* from = vr ? hand->directionPointer() : p->head();
  if (!from) return;
  if (!GamePhysics::GetRaycastInfo(from->position(), from->forward(), kPointLength, Instance::wallsMask | Instance::visionMask,
                                   engine::QueryTriggerInteraction::Collide, 0.01f))
    return;  // a miss keeps the last point's values
  const engine::RaycastHit& hit = GamePhysics::result();
  pointedPos = hit.point;
  engine::Transform* t = hit.collider ? hit.collider->transform() : nullptr;
  pointedCompanion = CompanionOf(t);
  // A hit counts as a companion or a mechanism, not both, and the companion wins. Assigning both
  // fields on each hit also drops whatever an earlier press had stored.
  pointedMechanism = pointedCompanion ? nullptr : Tools::SearchTransformAncestors<Mechanism>(t);
  if (vr)
    if (engine::Transform* pointer = hand->directionPointer())
      pointMeshRoutine = Host(PointMesh(engine::Ref<engine::GameObject>(pointer->gameObject())));
}

engine::Routine ObjectFingerPointer::PointMesh(engine::Ref<engine::GameObject> pointer) {
  if (!pointer) co_return;
  pointer->SetActive(true);
  // The pointer mesh shows for 0.15 seconds as feedback. The hand can vanish in that time, so the
  // Ref is tested again.
  co_await engine::Seconds(0.15);
  if (pointer) pointer->SetActive(false);
}

engine::Routine ObjectFingerPointer::ValidateLastPointing(engine::Ref<ObjectFingerPointer> self) {
  // The delay leaves time for a second press. Acting at once would toggle the selection at the
  // start of every wait-at command.
  co_await engine::Seconds(kValidateDelay);
  if (!self) co_return;
  if (Companion* her = self->pointedCompanion.Get()) {
    CharacterSelectionTarget* ring = her->characterSelectionTarget();
    if (self->IsSelected(her)) {
      if (ring) ring->OnUnselected();
      std::erase_if(self->selectedCompanions, [&](const engine::Ref<Companion>& c) { return c.Get() == her; });
    } else {
      if (ring) ring->OnSelected();
      self->selectedCompanions.emplace_back(her);
      if (GameDirector* d = GameDirector::instance.Get()) d->PlayGlobalSound(self->newSelectionSound);
    }
    // A press whose ray misses keeps the old values, so without this a later quick press into
    // empty space would toggle the same companion again.
    self->pointedCompanion = nullptr;
  } else if (Mechanism* fixture = self->pointedMechanism.Get()) {
    self->PlayDisplayRoutine(self->pointedPos, nullptr, Gesture::MECHANISM);
    // A command can have effects that end the mechanism or a companion. The Ref and IsAlive are
    // therefore tested before each call.
    const engine::Ref<Mechanism> keep(fixture);
    bool accepted = false;
    for (Companion* c : self->LiveSelection()) {
      if (!keep) break;
      // Every live companion is asked, even after one has accepted; a single acceptance is enough
      // for the highlight below.
      if (engine::IsAlive(c) && keep->AttemptCommandUse(c, self->player())) accepted = true;
    }
    if (accepted && keep)
      if (GameDirector* d = GameDirector::instance.Get()) d->HighlightMechanism(keep.Get());
    self->pointedMechanism = nullptr;
  }
  self->pointingRoutine = {};
  self->pointedShort    = false;
}

engine::Routine ObjectFingerPointer::ValidateWaitAt(engine::Ref<ObjectFingerPointer> self) {
  // A point that is not on walkable floor ends the hold before any icon appears.
  if (!LocomotionBehaviors::isOnWalkableFloor(self->pointedPos)) co_return;
  // An earlier gesture may have left the icon parented to a hand. It is detached so that it stays
  // at the pointed spot when the hand moves.
  if (engine::GameObject* icon = self->gestureDisplay.Get()) icon->transform()->SetParent(nullptr, true);
  float timer = 0;
  do {
    timer += engine::Time::deltaTime();
    GameDirector* d = GameDirector::instance.Get();
    engine::Camera* cam = d ? d->mainCamera.Get() : nullptr;
    const float dist = cam ? Vector3::Distance(cam->transform()->position(), self->pointedPos) : 0;
    // The factor shrinks with distance: 1.8 up to a distance of 3.5, 1.5 at 5, and 0.4 from 10.5
    // on. UpdateGestureDisplayRotation multiplies it by the distance to the head, so a far icon
    // still grows, only more slowly.
    const float size = std::clamp(2.5f - 0.2f * dist, 0.4f, 1.8f);
    // The clock fills as the timer nears kWaitAtHold. Releasing the button stops this routine from
    // PointUp, so code after the loop runs only for a completed hold.
    self->DisplayGestureStatic(self->pointedPos, timer / kWaitAtHold, 0.7f, Gesture::WAIT, size);
    co_await engine::NextFrame();
    if (!self) co_return;
  } while (timer < kWaitAtHold);
  const std::vector<Companion*> selection = self->LiveSelection();
  for (Companion* c : selection) {
    if (!engine::IsAlive(c)) continue;
    // One unhappy companion ends the command for the rest of the selection: she plays a refusal if
    // she has an idle behaviour, and the confirming icon is not shown.
    if (!c->IsHappy()) {
      if (IdleBehavior* idle = c->active() ? c->active()->idle() : nullptr) idle->PlayAvailableRefuseAnimation();
      self->StopDisplayRoutine();  // the icon of a refused command does not linger
      co_return;
    }
    Autonomy* tree = c->autonomy();
    if (!tree) continue;
    // The first callback reads pointedPos when the task calls it, not when the task is made, and
    // does nothing once this component is gone. The second supplies the main camera's position.
    // The number grows with the group: three selected companions give 0.6.
    auto task = tree->Make<AutonomyMoveTo>(
        "wait at command", [self](TaskTarget& target) { if (self) target.SetTargetPosition(self->pointedPos); },
        0.2f * float(selection.size()), BodyState::STAND, [](TaskTarget& target) {
          GameDirector* d = GameDirector::instance.Get();
          if (engine::Camera* cam = d ? d->mainCamera.Get() : nullptr) target.SetTargetPosition(cam->transform()->position());
        });
    tree->SetAutonomy(task);
  }
  self->PlayDisplayRoutine(self->pointedPos, nullptr, Gesture::WAIT);
  self->pointedShort    = false;
  self->pointingRoutine = {};
}

// [SECTION] Gestures

bool ObjectFingerPointer::GestureHand::AttemptHello(const engine::Transform* head) {
  const engine::Transform* t = gestureTarget.Get();
  if (!t || !head) return false;
  const Vector3 u = head->InverseTransformDirection(t->up());
  const Vector3 r = head->InverseTransformDirection(t->right());
  if (!(u.y > 0.7f && r.x > 0.7f)) {
    hello_step = 0;
    return false;
  }
  const float x    = u.x;
  // No change gives a sign of 1, so a hand that is still for one sample looks like a reversal of a
  // falling swing.
  const int   sign = x - hello_lastForwardX >= 0 ? 1 : -1;
  const double now = Now();
  if (hello_step == 0) {
    hello_targetSignForwardX = sign;
    hello_step               = 1;
    hello_lastWaveTime       = now;
    hello_startForwardX = hello_lastForwardX = x;
    return false;
  }
  // While the direction holds, only the last value moves on. hello_startForwardX stays at the
  // previous turning point, so the full swing can be measured at the next one.
  if (sign == hello_targetSignForwardX) {
    hello_lastForwardX = x;
    return false;
  }
  hello_targetSignForwardX = sign;
  // A swing counts when it spans more than 0.4 and less than 2.0 and takes between 0.06 and 0.94
  // seconds. A tilt from -0.3 to 0.3 spans 0.6, and |1.2 - 0.6| = 0.6 is below 0.8, so it counts;
  // a tremble of 0.1 gives 1.1 and resets the count.
  const bool counts = std::abs(1.2f - std::abs(x - hello_startForwardX)) < 0.8f &&
                      std::abs((now - hello_lastWaveTime) - 0.5f) < 0.44f;
  if (counts) {
    if (++hello_step >= 5) {
      hello_step = 0;
      return true;
    }
  } else {
    hello_step = 0;
  }
  hello_lastWaveTime  = now;
  hello_startForwardX = hello_lastForwardX = x;
  return false;
}

bool ObjectFingerPointer::GestureHand::AttemptFollow(const engine::Transform* head) {
  // The start sets follow_step to 1 and three counted swings bring it to 4, so the gesture fires
  // on the call after the third swing. The value 1 put in present_waitForReset keeps
  // AttemptPresent from starting until the hand has spent a second out of its raised position.
  if (follow_step > 3) {
    follow_step          = 0;
    present_waitForReset = 1;
    return true;
  }
  const engine::Transform* t = gestureTarget.Get();
  if (!t || !head) return false;
  const Vector3 u   = head->InverseTransformDirection(t->up());
  const Vector3 f   = head->InverseTransformDirection(t->forward());
  const double  now = Now();
  // The hand's forward axis must not point ahead of the head, and its up axis may lean to the
  // head's right by less than 0.4. Otherwise the count starts over.
  if (!(std::abs(u.x + 0.4f) < 0.8f && f.z <= 0)) {
    follow_lastSwingTime = now;
    follow_step          = 0;
    return false;
  }
  const float y    = f.y;
  const int   sign = y - follow_lastRelativeForwardY >= 0 ? 1 : -1;
  if (follow_step == 0) {
    follow_targetSignForwardY = sign;
    follow_step               = 1;
    // Backdating by 0.1 seconds lets the first swing pass the minimum time tested below.
    follow_lastSwingTime      = now - 0.1f;
    follow_startForwardY      = y;
  } else if (sign != follow_targetSignForwardY && std::abs(follow_startForwardY - y) > 0.15f) {
    follow_targetSignForwardY = sign;
    if (now - follow_lastSwingTime > 0.8f) {
      follow_step = 0;
    } else if (std::abs(follow_startForwardY - y) > 0.2f && now - follow_lastSwingTime > 0.1f) {
      ++follow_step;
      follow_lastSwingTime = now;
      follow_startForwardY = y;
    }
  }
  follow_lastRelativeForwardY = y;
  return false;
}

// Returns true when an offer starts, false when it ends and nothing while neither changes, so the
// caller has to test for a value before reading it.
std::optional<bool> ObjectFingerPointer::GestureHand::AttemptPresent(const engine::Transform* head) {
  const engine::Transform* t = gestureTarget.Get();
  if (!t || !head) return std::nullopt;
  const Vector3 f   = head->InverseTransformDirection(t->forward());
  const double  now = Now();
  if (f.y > 0.7f) {
    const Vector3 p  = head->InverseTransformPoint(t->position());
    const float   uz = head->InverseTransformDirection(t->up()).z;
    const float   hy = head->forward().y;
    // The raised hand also has to be in front of the head, near its height and its middle, while
    // the player looks neither steeply up nor down.
    if (uz > 0.8f && p.z > 0.1f && std::abs(p.y) < 0.4f && std::abs(p.x) < 0.3f && std::abs(hy) < 0.75f) {
      // present_lastPalmUpTime is renewed on each call that finds the hand out of the full pose,
      // so the difference is how long the pose has been held. It must exceed half a second.
      if (now - present_lastPalmUpTime > 0.5f && present_waitForReset <= 0) {
        present_waitForReset = 0.3f;
        return true;
      }
      return std::nullopt;
    }
    present_lastPalmUpTime = now;
    return std::nullopt;
  }
  present_lastPalmUpTime = now;
  const float before     = present_waitForReset;
  // The countdown runs only while the hand is not raised, so a held pose cannot start a second
  // offer. After a start, 0.3 seconds of lowered hand bring it through zero, and that one crossing
  // reports the end. Raising the hand again pauses the countdown.
  present_waitForReset -= engine::Time::deltaTime();
  if (before > 0 && present_waitForReset <= 0) return false;
  return std::nullopt;
}

void ObjectFingerPointer::UpdateGestureDetection(GestureHand& hand, const engine::Transform* head) {
  // The hands move in the physics step only. In a frame without one a swinging hand reads as
  // stopped, which the swing detectors would take for a reversal.
  const GameDirector* d = GameDirector::instance.Get();
  if (!d || d->physicsFrame) {
    if (hand.AttemptHello(head)) FireGesture(hand, Gesture::HELLO);
    else if (hand.AttemptFollow(head)) FireGesture(hand, Gesture::FOLLOW);
  }
  // The offer is checked in every frame because it depends on a held pose and elapsed time, not on
  // reversals, so a frame without hand motion does not disturb it.
  if (std::optional<bool> present = hand.AttemptPresent(head))
    FireGesture(hand, *present ? Gesture::PRESENT_START : Gesture::PRESENT_END);
}

// Tutorial steps advance on the gesture itself, even if nobody is selected or the hand holds
// nothing to present. The item passed on as source may be null.
void ObjectFingerPointer::FireGesture(GestureHand& hand, Gesture gesture) {
  PlayDisplayRoutine(Vector3::zero(), hand.gestureTarget.Get(), gesture);
  PlayerHandState* playerHand = hand.playerHandState.Get();
  Item* source = playerHand ? playerHand->selfItem() : nullptr;
  Player* p = player();
  switch (gesture) {
    case Gesture::FOLLOW:
      for (Companion* c : LiveSelection())
        if (ActiveBehaviors* a = c->active()) a->OnGesture(source, Gesture::FOLLOW);
      ContinueTutorial(p, PauseMenu::MenuTutorial::WAIT_TO_COME_HERE);
      break;
    case Gesture::PRESENT_START:
      if (Item* item = playerHand ? playerHand->heldItem.Get() : nullptr) {
        const engine::Ref<Item> offered(item);
        // The callbacks may shorten selectedCompanions, so the loop goes backwards by index and
        // checks the index against the current size. It stops as soon as the offered item no
        // longer exists, for instance after a companion has consumed it.
        for (size_t i = selectedCompanions.size(); i > 0 && offered; --i) {
          if (i > selectedCompanions.size()) continue;
          Companion* c = selectedCompanions[i - 1].Get();
          if (!c) continue;
          DevTools::LogExtended("Presenting " + Text(item) + " to companion " + Text(c), true, true);
          c->onBegItemCallstack().Call(item);
        }
      }
      ContinueTutorial(p, PauseMenu::MenuTutorial::WAIT_TO_PRESENT);
      break;
    case Gesture::HELLO:
      DevTools::LogExtended("Gesture HELLO", true, true);
      for (Companion* c : LiveSelection())
        if (ActiveBehaviors* a = c->active()) a->OnGesture(source, Gesture::HELLO);
      ContinueTutorial(p, PauseMenu::MenuTutorial::WAIT_TO_WAVE);
      break;
    case Gesture::PRESENT_END:
    case Gesture::MECHANISM:
    case Gesture::WAIT: break;
  }
}

// [SECTION] Icon

void ObjectFingerPointer::SetupDisplayTexture(Gesture gesture) {
  if (!gestureDisplayMat) return;
  const size_t i = size_t(gesture);
  gestureDisplayMat->SetMainTexture(i < gestureTextures.size() ? gestureTextures[i] : nullptr);
}

// Restarts the icon for a gesture. The position is relative to parent, so zero places it on the
// hand, while a null parent makes it a world position.
void ObjectFingerPointer::PlayDisplayRoutine(const Vector3& localPosition, engine::Transform* parent, Gesture gesture) {
  engine::GameObject* icon = gestureDisplay.Get();
  if (!gestureDisplayMat || !icon) return;
  // The wait-at hold may have left the clock partly filled; a gesture shows it full.
  gestureDisplayMat->SetFloat(clockProgressID, 1);
  SetupDisplayTexture(gesture);
  // The texture is set first and then read back, so a gesture without a picture is also silent and
  // does not interrupt a running routine.
  if (!gestureDisplayMat->mainTexture()) return;
  gestureDisplayRoutine.Stop();
  if (GameDirector* d = GameDirector::instance.Get())
    if (size_t(gesture) < gestureSounds.size()) d->PlayGlobalSound(gestureSounds[size_t(gesture)]);
  icon->transform()->SetParent(parent, true);
  icon->transform()->SetLocalPosition(localPosition);
  gestureDisplayRoutine = Host(DisplayGesture(engine::Ref<ObjectFingerPointer>(this)));
}

// Fades the icon in over 0.3 seconds, holds it for 0.5 and fades it out over 0.3, 1.1 seconds in
// all, then hides it.
engine::Routine ObjectFingerPointer::DisplayGesture(engine::Ref<ObjectFingerPointer> self) {
  if (!self || !self->gestureDisplay) co_return;
  self->gestureDisplay->SetActive(true);
  // The helper captures self by reference from this routine's frame. That holds because each phase
  // is awaited here; a phase started on its own could outlive what it refers to.
  auto phase = [&](float length, auto alpha) -> engine::Routine {
    for (float t = 0; t < length; t += engine::Time::deltaTime()) {
      if (!self || !self->gestureDisplayMat) co_return;
      self->gestureDisplayMat->SetFloat(alphaID, alpha(t));
      self->UpdateGestureDisplayRotation(2);
      co_await engine::EndOfFrame();
    }
  };
  co_await phase(0.3f, [](float t) { return Tools::EaseInOutCubic(t / 0.3f); });
  co_await phase(0.5f, [](float) { return 1.0f; });
  co_await phase(0.3f, [](float t) { return 1 - t / 0.3f; });
  if (self && self->gestureDisplay) self->gestureDisplay->SetActive(false);
}

// Also hides an icon shown by DisplayGestureStatic, which has no routine of its own to end it.
void ObjectFingerPointer::StopDisplayRoutine() {
  gestureDisplayRoutine.Stop();
  gestureDisplayRoutine = {};
  if (engine::GameObject* icon = gestureDisplay.Get()) icon->SetActive(false);
}

// Shows the icon for a single moment without fading or sound. The caller repeats the call each
// frame to move the clock and keep the icon turned to the player, and has to hide it afterwards.
void ObjectFingerPointer::DisplayGestureStatic(const Vector3& position, float clockProgress, float alpha, Gesture gesture,
                                               float size) {
  engine::GameObject* icon = gestureDisplay.Get();
  if (!icon) return;
  icon->SetActive(true);
  if (gestureDisplayMat) {
    gestureDisplayMat->SetFloat(clockProgressID, clockProgress);
    gestureDisplayMat->SetFloat(alphaID, alpha);
  }
  icon->transform()->SetPosition(position);
  SetupDisplayTexture(gesture);
  UpdateGestureDisplayRotation(size);
}

void ObjectFingerPointer::UpdateGestureDisplayRotation(float bias) {
  engine::GameObject* icon = gestureDisplay.Get();
  Player* p = player();
  const engine::Transform* head = p ? p->head() : nullptr;
  if (!icon || !head) return;
  engine::Transform* t = icon->transform();
  const Vector3 to = head->position() - t->position();
  // With the icon at the head's position there is no direction to look along, so the old rotation
  // stays. The extra quarter turn brings a side of the icon, not its forward axis, to face the
  // head.
  if (to.sqrMagnitude() > 1e-8f)
    t->SetRotation(engine::Quaternion::LookRotation(to, Vector3::up()) * engine::Quaternion::AngleAxis(-90, Vector3::up()));
  // Scaling with distance keeps the apparent size steady: with a bias of 2, the scale is 6 at a
  // distance of 3 and 12 at 6.
  const float s = to.magnitude() * bias;
  t->SetLocalScale(Vector3(s, s, s));
}

}  // namespace quom
