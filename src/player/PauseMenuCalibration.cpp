// VR hand calibration on the book's calibration page: a grip press freezes both virtual hands
// and shows a ghost of the controller; the user moves the controller to match the frozen hand
// and lets go; the frozen wrist's pose relative to the controller becomes both hands' offset
// (mirrored for the other side).
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

namespace quom {

namespace {

using engine::Quaternion;
using engine::Vector3;

constexpr float kMaxOffsetSqr = 0.4f;  // a wrist further from the controller keeps only its turn

}  // namespace

void PauseMenu::clickCalibrateHands() {
  SetPauseMenu(Menu::CALIBRATE_HANDS);
  StartCalibration();
}

void PauseMenu::StartCalibration() {
  if (calibrationRoutine.Running()) return;
  if (GameDirector* d = GameDirector::instance.Get())
    calibrationRoutine = d->StartRoutine(CalibrateHands(engine::Ref<PauseMenu>(this)));
}

void PauseMenu::StopCalibration() {
  if (!calibrationRoutine.valid()) return;
  calibrationRoutine.Stop();
  calibrationRoutine = {};
  AbandonCalibration();
}

void PauseMenu::AbandonCalibration() {
  if (!calibrationTarget) return;
  calibrationTarget = nullptr;
  if (engine::GameObject* ghost = calibrationGhost.Get()) engine::Destroy(ghost);
  calibrationGhost = nullptr;
  Player* p = GameDirector::player.Get();
  if (!p) return;
  p->disableVRTransforms = false;
  for (int i = 0; i < 2; ++i)
    if (PlayerHandState* h = p->playerHandState(i == 0))
      if (engine::Transform* t = h->absoluteHandTransform()) {
        t->SetLocalPosition(calibrationRestorePos[i]);
        t->SetLocalEulerAngles(calibrationRestoreEuler[i]);
      }
  engine::Log("[PAUSEMENU] Calibration stopped before the grip was let go: offsets kept as they were");
}

void PauseMenu::SetPlayerAbsoluteVROffsets(const Vector3& position, const Vector3& euler, bool relativeToRightHand) {
  Player* p = GameDirector::player.Get();
  if (!p) return;
  for (PlayerHandState* h : {p->rightPlayerHandState(), p->leftPlayerHandState()})
    if (h) h->SetAbsoluteVROffsets(position, euler, relativeToRightHand);
}

engine::Routine PauseMenu::CalibrateHands(engine::Ref<PauseMenu> self) {
  for (;; co_await engine::NextFrame()) {
    PauseMenu* m = self.Get();
    if (!m) co_return;
    Player* p = GameDirector::player.Get();
    PlayerHandState* right = p ? p->rightPlayerHandState() : nullptr;
    PlayerHandState* left  = p ? p->leftPlayerHandState() : nullptr;
    if (!right || !left) continue;

    if (!m->calibrationTarget) {
      // The mouse buttons are the grips in keyboard mode: clicking the page calibrates nothing.
      if (p->controls() != Player::ControlType::VR) continue;
      PlayerHandState* target = nullptr;
      if (right->gripState.isDown()) target = right;
      if (left->gripState.isDown()) target = left;  // the left wins when both go down together
      if (!target) continue;
      p->ApplyVRHandsToAnimation();
      p->SetFreezeVRHandTransforms(true);
      for (int i = 0; i < 2; ++i)
        if (engine::Transform* t = p->playerHandState(i == 0)->absoluteHandTransform()) {
          m->calibrationRestorePos[i]   = t->localPosition();
          m->calibrationRestoreEuler[i] = t->localEulerAngles();
        }
      m->SetPlayerAbsoluteVROffsets(Vector3::zero(), Vector3::zero(), false);
      m->calibrationTarget = target;
      if (m->calibrateHandGhostTemplate.empty())
        engine::LogError("[PAUSEMENU] ERROR no calibration ghost template: calibrating without the ghost");
      else
        m->calibrationGhost = engine::Instantiate(engine::Template::Load(m->calibrateHandGhostTemplate), Vector3::zero(),
                                                  Quaternion::identity());
      engine::Log(std::string("[PAUSEMENU] Calibrating the ") + (target == right ? "right" : "left") + " hand");
    }

    // The same frame goes on with the ghost just made.
    PlayerHandState* target = m->calibrationTarget.Get();
    if (!target) continue;
    engine::Transform* controller = target->absoluteHandTransform();
    FingerAnimator*    finger = target->fingerAnimator();
    p->ApplyVRHandsToAnimation();
    if (!controller) continue;
    if (engine::GameObject* ghost = m->calibrationGhost.Get())
      ghost->transform()->SetPositionAndRotation(controller->position(), controller->rotation());
    if (!target->gripState.isUp()) continue;

    // The frozen wrist as seen from the controller.
    Vector3 pos, euler;
    if (engine::Transform* wrist = finger ? finger->wrist.Get() : nullptr) {
      pos   = controller->InverseTransformPoint(wrist->position());
      euler = (Quaternion::Inverse(controller->rotation()) * wrist->rotation()).eulerAngles();
    } else {
      engine::LogError("[PAUSEMENU] ERROR the calibrated hand has no wrist: offsets stay zero");
    }
    if (pos.sqrMagnitude() > kMaxOffsetSqr) pos = Vector3::zero();
    m->SetPlayerAbsoluteVROffsets(pos, euler, target == right);
    if (engine::GameObject* ghost = m->calibrationGhost.Get()) engine::Destroy(ghost);
    m->calibrationGhost  = nullptr;
    m->calibrationTarget = nullptr;
    p->disableVRTransforms = false;
    engine::Log("[PAUSEMENU] Calibrated: offset set for both hands");
  }
}

}  // namespace quom
