// Teleporting in VR: holding the movement hand's stick (or trackpad) button throws an arc from
// the hand; where it lands on level ground with room for the body, releasing the button fades
// the view to black, moves the player there and fades back.
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/foundations/Instance.h"
#include "core/items/FingerAnimator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Length of each half of the fade, so a whole teleport takes about 0.8 s with the move in the
// middle.
constexpr float kFadeSeconds  = 0.4f;
// The origin plus one point per cast gives at most 20 pairs of vertices, so teleportVertices and
// teleportUV need room for 40 entries. Raise this only together with kTeleportVertices.
constexpr int   kArcCasts     = 19;
constexpr float kStepLength   = 0.45f;
// Taken off the step's height after each free cast, which bends the arc: a level throw drops 0 on
// its first step, 0.08 on the second and 0.16 on the third.
constexpr float kGravityStep  = 0.08f;
// Two unit vectors 0.4 apart enclose 2 * asin(0.2), about 23 degrees, so steeper slopes and walls
// are refused.
constexpr float kLevelNormal  = 0.4f;   // distance from world up below which ground counts as level
constexpr float kHalfWidth    = 0.02f;

// Without settings the right hand is used.
bool MovementHandIsRight() {
  const GameSettings* s = GameDirector::settings.Get();
  return !s || s->trackpadMovementUseRight();
}

void SetRingShown(engine::GameObject* ring, bool shown) {
  if (ring) ring->SetActive(shown);
}

// The fade panel has no material of its own: its pictures carry the alpha.
void SetFadeAlpha(engine::GameObject* panel, float alpha) {
  if (!panel) return;
  for (engine::Graphic* g : panel->GetComponentsInChildren<engine::Graphic>(true)) g->SetAlpha(alpha);
}

}  // namespace

void Player::InitVRTeleportVariables() {
  // Even vertices get u = 0 and odd ones u = 1, matching the two edges of the ribbon that addPair
  // writes.
  for (int i = 0; i < kTeleportVertices; ++i) teleportUV[size_t(i)] = Vector2(float(i % 2), 0);
  if (!Has(teleportMF.Get(), "teleportMF")) return;
  teleportMesh       = std::make_shared<engine::Mesh>();
  teleportMesh->name = "teleport arc";
  teleportMF->SetMesh(teleportMesh);
  if (!validTeleportTexture && !validTeleportTex.empty()) validTeleportTexture = engine::Image::LoadSprite(validTeleportTex);
  if (!invalidTeleportTexture && !invalidTeleportTex.empty())
    invalidTeleportTexture = engine::Image::LoadSprite(invalidTeleportTex);
  if (engine::MeshRenderer* mr = teleportMR.Get()) {
    teleportMat = mr->material();
    if (teleportMat) {
      teleportMat->SetFloat("_Cull", 0);  // the ribbon is seen from both sides
      teleportMat->SetFloat("_Unlit", 1);
    }
    // The arc stays hidden while no aim is under way, which is what a side of 0 means.
    if (teleportTestSide == 0) mr->SetEnabled(false);
  }
}

// Runs the aim as a small state machine on teleportTestSide: 0 waits for a press, 1 or -1 samples
// with the right or left hand until the release. The side also stays set while the fade is
// darkening the view.
void Player::LateUpdateVRInputTeleportationMovement() {
  const GameSettings* s = GameDirector::settings.Get();
  if (!s || s->vrControls() != VRControlType::TELEPORT) return;
  if (const GameDirector* d = GameDirector::instance.Get(); d && d->controlsAllowed() == GameDirector::ControlsAllowed::NONE)
    return;
  // While the view is black the target is fixed: sampling again could move or spoil it.
  if (blackFadeRoutine.Running()) return;
  const bool right = MovementHandIsRight();
  PlayerHandState* moving = playerHandState(right);
  if (!Has(moving, "the movement hand")) return;
  // Edges as a step sees them: a press or release in a frame without a step is kept for the
  // next one, and a tap within one frame begins and ends the sampling in one step.
  const HandState::ButtonState& button = moving->trackpadButtonState;
  if (teleportTestSide == 0) {
    if (!button.isDownForStep()) return;
    BeginVRTeleportationSampling(right);
    // A tap lands here before anything was sampled. Begin has just cleared teleportLocationValid,
    // so the call ends the aim without moving the player.
    if (button.wasReleasedLastForStep()) TeleportToLastTestedPosition();
  } else if (button.isUpForStep()) {
    // The release takes the result of the last sample and casts nothing new, so the player goes
    // where the ring was last shown.
    TeleportToLastTestedPosition();
  } else {
    SampleVRTeleportationLocation();
  }
}

void Player::BeginVRTeleportationSampling(bool rightHand) {
  teleportTestSide      = rightHand ? 1.0f : -1.0f;
  teleportLocationValid = false;
  if (engine::MeshRenderer* mr = teleportMR.Get()) mr->SetEnabled(true);
}

// Follows the arc with short straight casts from the hand, stops at the first wall or ground hit,
// judges that spot, then rebuilds the ribbon mesh from the points passed. The fade later reads
// teleportTest and teleportLocationValid.
void Player::SampleVRTeleportationLocation() {
  PlayerHandState* moving = playerHandState(teleportTestSide > 0);
  FingerAnimator*  finger = moving ? moving->fingerAnimator() : nullptr;
  engine::Transform* h    = head();
  if (!Has(finger, "the movement hand's finger animator") || !Has(h, "m_head")) return;
  const engine::Transform* hand = finger->hand();
  engine::Transform*       root = transform();

  const Vector3 origin    = hand->position() + hand->up() * 0.1f;
  // Perpendicular to both the line from the head and the hand's up, so the ribbon shows its flat
  // side to the player. It is up to 0.04 wide in all and narrows as those two directions line up.
  const Vector3 halfWidth = Vector3::Cross((origin - h->position()).normalized(), hand->up()) * kHalfWidth;
  int pairs = 0;
  // Pair k fills entries 2k and 2k + 1 in the root's local space; the triangle loop below relies
  // on this layout.
  auto addPair = [&](const Vector3& p) {
    teleportVertices[size_t(2 * pairs)]     = root->InverseTransformPoint(p - halfWidth);
    teleportVertices[size_t(2 * pairs + 1)] = root->InverseTransformPoint(p + halfWidth);
    ++pairs;
  };
  addPair(origin);
  teleportTest.normal   = Vector3::zero();
  // Cleared before casting, so an arc that hits nothing counts as invalid.
  teleportLocationValid = false;
  SetRingShown(teleportRing.Get(), false);

  Vector3 point = origin;
  Vector3 step  = hand->up() * kStepLength;
  for (int i = 0; i < kArcCasts; ++i) {
    engine::RaycastHit hit;
    const float length = step.magnitude();
    if (length < 1e-6f) break;
    // Each cast is exactly as long as its step and the next begins where it ended, so the chain
    // leaves no gap.
    if (!engine::Physics::Raycast(point, step / length, hit, length, Instance::wallsMask,
                                  engine::QueryTriggerInteraction::Ignore)) {
      point = point + step;
      addPair(point);
      step = step - Vector3::up() * kGravityStep;
      continue;
    }
    teleportTest = hit;
    addPair(hit.point);
    if ((hit.normal - Vector3::up()).magnitude() < kLevelNormal) {
      if (engine::GameObject* ring = teleportRing.Get()) {
        // The ring's forward axis points up from the ground, and the direction away from the head
        // fixes its turn before the quarter roll.
        ring->transform()->SetPositionAndRotation(
            hit.point, Quaternion::LookRotation(Vector3::up(), hit.point - h->position()) * Quaternion::Euler(0, 0, 90));
        SetRingShown(ring, true);
      }
      // With a radius of 0.25 the sphere centres lie 0.40 and 1.35 above the hit, so the test
      // covers heights 0.15 to 1.60. The gap at the bottom keeps the floor itself from counting as
      // an obstacle.
      const float r = characterCC() ? characterCC()->radius() : 0.25f;
      teleportLocationValid = !engine::Physics::CheckCapsule(hit.point + Vector3::up() * (r + 0.15f),
                                                             hit.point + Vector3::up() * 1.35f, r, Instance::wallsMask,
                                                             engine::QueryTriggerInteraction::Ignore);
    }
    break;
  }

  teleportIndices.clear();
  // Two triangles join each pair to the next: k = 0 gives 0, 2, 1 and 1, 2, 3. A full arc of 20
  // pairs makes 19 quads and 114 indices.
  for (int k = 0; k + 1 < pairs; ++k) {
    const int a = 2 * k;
    teleportIndices.insert(teleportIndices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
  if (teleportMesh) {
    // The whole array is handed over, so entries past the current pairs may be left from a longer
    // arc; no index refers to them.
    teleportMesh->SetVertices(teleportVertices);
    teleportMesh->SetUVs(teleportUV);
    teleportMesh->SetTriangles(teleportIndices);
  }
  if (teleportMat) teleportMat->SetMainTexture(teleportLocationValid ? validTeleportTexture : invalidTeleportTexture);
}

// Ends the aim either way. A valid spot starts the fade, which clears teleportTestSide itself
// after the move; an invalid one clears it here.
void Player::TeleportToLastTestedPosition() {
  if (teleportLocationValid) {
    blackFadeRoutine.Stop();
    engine::Component* host = GameDirector::instance.Get();
    if (!host) host = this;
    blackFadeRoutine = host->StartRoutine(FadeVRTeleport(engine::Ref<Player>(this)));
  } else {
    teleportTestSide = 0;
  }
  SetRingShown(teleportRing.Get(), false);
  if (engine::Rigidbody* body = rigidBody()) {
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  if (engine::MeshRenderer* mr = teleportMR.Get()) mr->SetEnabled(false);
}

// The player may be destroyed while the routine waits, so self is tested after each wait and the
// panel is looked up again for each use.
engine::Routine Player::FadeVRTeleport(engine::Ref<Player> self) {
  auto panel = [&]() -> engine::GameObject* {
    PauseMenu* menu = self ? self->pauseMenu() : nullptr;
    return menu ? menu->fadePanel.Get() : nullptr;
  };
  if (engine::GameObject* p = panel()) {
    SetFadeAlpha(p, 0);
    p->SetActive(true);
  }
  for (float t = 0; t < kFadeSeconds; t += engine::Time::deltaTime()) {
    SetFadeAlpha(panel(), t / kFadeSeconds);
    co_await engine::NextFrame();
    if (!self) co_return;
  }
  // The loop ends without reaching full alpha (t = 0.1 gives 0.25, and the last step is below 1),
  // so black is set outright before the move.
  SetFadeAlpha(panel(), 1);

  // The head ends above the point: the root goes back by the head's offset from it.
  engine::Transform* root = self->transform();
  Vector3 offset = self->head() ? self->head()->localPosition() : Vector3::zero();
  // Only the sideways offset counts. A head at local (0.3, 1.6, 0.1) with an unturned root puts
  // the root at the point minus (0.3, 0.05, 0.1).
  offset.y = 0;
  const Vector3 target = self->teleportTest.point - Vector3::up() * 0.05f - root->rotation() * offset;
  self->MoveRoot(target, root->rotation());
  engine::Log("[Player] teleported");
  self->teleportTestSide = 0;
  SetRingShown(self->teleportRing.Get(), false);

  for (float t = 0; t < kFadeSeconds; t += engine::Time::deltaTime()) {
    SetFadeAlpha(panel(), 1 - t / kFadeSeconds);
    co_await engine::NextFrame();
    if (!self) co_return;
  }
  SetFadeAlpha(panel(), 0);
  if (engine::GameObject* p = panel()) p->SetActive(false);
  self->blackFadeRoutine = engine::RoutineHandle();
}

}  // namespace quom
