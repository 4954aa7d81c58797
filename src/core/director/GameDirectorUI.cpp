// The director's side of menu input: the active menu, the pointer routine that drives it
// (mouse or hand laser), the laser ribbon, the control state and the cursor that goes with it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/director/GameDirector.h"
#include "player/PlayerHandState.h"
#include "core/foundations/Instance.h"
#include "core/menus/UIMenu.h"
#include "player/Player.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

namespace quom {

using engine::Ref;
using engine::Vector2;
using engine::Vector3;
using ButtonState = HandState::ButtonState;
using PlayerButton = PlayerHandState::PlayerButton;

namespace {

constexpr float kLaserLength    = 4.0f;  // metres a hand laser reaches a menu
constexpr float kHeadEaseSpeed  = 2.0f;  // the head reaches the viewing pose in 0.5 s

// The button that clicks: looked up every frame, so a player that goes away ends the clicks.
ButtonState* ResolveButton(const Ref<Player>& owner, bool rightHand, PlayerButton which) {
  Player* p = owner.Get();
  PlayerHandState* hand = p ? p->playerHandState(rightHand) : nullptr;
  return hand ? hand->buttonState(which) : nullptr;
}

void Send(const Ref<engine::GameObject>& target, engine::PointerEventData& data, engine::UIEvent event) {
  if (engine::GameObject* go = target.Get()) engine::ExecuteEvents::Execute(go, data, event);
}

// Once per frame while a menu is active: eases the head onto the menu's viewing pose, points
// (laser or mouse) and turns the click button's edges into pointer events for the menu.
engine::Routine UIPointerRoutine(Ref<GameDirector> self, Ref<engine::Transform> pointer, bool laser,
                                 Ref<Player> buttonOwner, bool rightHand, PlayerButton which, Ref<UIMenu> menu) {
  Vector3            headStart;
  engine::Quaternion headStartRotation = engine::Quaternion::identity();
  if (GameDirector* d = self.Get())
    if (Player* src = d->sourcePlayer.Get())
      if (engine::Transform* head = src->head()) {
        headStart         = head->position();
        headStartRotation = head->rotation();
      }
  float ease = 0;
  std::vector<engine::RaycastResult> results;
  // Filled anew each frame; one object for the whole routine.
  const auto data = std::make_shared<engine::PointerEventData>();
  // The element the held press went down on; a press that starts over nothing drags nothing.
  Ref<engine::GameObject> dragged;
  bool                    wasHeld = false;

  while (true) {
    GameDirector* d = self.Get();
    if (!d) co_return;
    UIMenu* m = menu.Get();
    if (!m) {
      // The menu went away under the pointer: menu input is over.
      d->StopUIInput();
      co_return;
    }
    Player* src = d->sourcePlayer.Get();
    if (engine::Transform* pose = m->keyboardHeadTransform.Get(); pose && src && src->head()) {
      ease = std::clamp(ease + kHeadEaseSpeed * engine::Time::deltaTime(), 0.0f, 1.0f);
      engine::Transform* head = src->head();
      head->SetPositionAndRotation(headStart + (pose->position() - headStart) * ease,
                                   engine::Quaternion::LerpUnclamped(headStartRotation, pose->rotation(), ease));
    }
    if (d->pauseUIInput) {
      co_await engine::NextFrame();
      continue;
    }
    *data        = engine::PointerEventData();
    d->eventData = data;

    if (laser) {
      engine::Transform* ptr = pointer.Get();
      if (!ptr) {
        d->aimingAtUI = false;
        d->UpdateLastHovered();
        co_await engine::NextFrame();
        continue;
      }
      const Vector3 origin = ptr->position(), up = ptr->up(), right = ptr->right(), fwd = ptr->forward();
      engine::RaycastHit hit;
      const bool got = engine::Physics::Raycast(origin, up, hit, kLaserLength, Instance::uiMask | Instance::wallsMask,
                                                engine::QueryTriggerInteraction::Collide);
      if (!got || !hit.collider || hit.collider->gameObject()->layer() != Instance::uiLayer) {
        d->DrawLaser(origin + up * 0.1f, origin + up * 100.0f, right * 0.01f, fwd * 0.005f);
        d->aimingAtUI = false;
        d->UpdateLastHovered();
        co_await engine::NextFrame();
        continue;
      }
      d->aimingAtUI = true;
      d->DrawLaser(origin + up * 0.1f, hit.point, right * 0.005f, fwd * 0.0025f);
      if (engine::Camera* cam = engine::Camera::main()) {
        const Vector3 screen = cam->WorldToScreenPoint(hit.point);
        data->position = Vector2(screen.x, screen.y);
      }
    } else if (src) {
      data->position = Vector2(src->mousePosition.x, src->mousePosition.y);
    }

    ButtonState* button = ResolveButton(buttonOwner, rightHand, which);
    if (button && button->isUp() && d->disableNextClick) {
      button->Consume();
      d->disableNextClick = false;
    }

    bool pressedHere = false;
    results.clear();
    if (engine::GraphicRaycaster* caster = m->GetGraphicRaycaster()) caster->Raycast(*data, results);
    if (results.empty()) {
      d->UpdateLastHovered();
    } else {
      Ref<engine::GameObject> target = results.front().gameObject;
      if (!(target == d->lastUIObjectHovered)) {
        if (d->lastUIObjectHovered) Send(d->lastUIObjectHovered, *data, engine::UIEvent::POINTER_EXIT);
        Send(target, *data, engine::UIEvent::POINTER_ENTER);
        d = self.Get();
        if (!d) co_return;
        d->lastUIObjectHovered = target;
      }
      button = ResolveButton(buttonOwner, rightHand, which);
      if (button && button->isDown()) {
        button->Consume();
        d->lastUIObjectDowned = target;
        pressedHere           = true;
        dragged               = target;
        Send(target, *data, engine::UIEvent::POINTER_DOWN);
        data->pointerDrag = target;
      } else if (button && button->isUp()) {
        button->Consume();
        Send(target, *data, engine::UIEvent::POINTER_UP);
        d = self.Get();
        if (!d) co_return;
        if (d->lastUIObjectDowned == target && target) Send(target, *data, engine::UIEvent::POINTER_CLICK);
      }
      // The element's handlers are game code: the director may be gone.
      d = self.Get();
      if (!d) co_return;
    }
    // While the button stays down the pressed element is dragged, over the panel or past it
    // (a slider follows the pointer to its end).
    button = ResolveButton(buttonOwner, rightHand, which);
    const bool held = button && button->state();
    if (!held || (!wasHeld && !pressedHere)) dragged = nullptr;
    wasHeld = held;
    if (held && !pressedHere && dragged) {
      data->pointerDrag = dragged;
      Send(dragged, *data, engine::UIEvent::DRAG);
    }
    co_await engine::NextFrame();
  }
}

}  // namespace

// [SECTION] Content

void GameDirector::FieldsOfMenuInput(engine::FieldVisitor& v) {
  v.Visit("eventSystem", eventSystem);
  v.Visit("raycastLaserMF", raycastLaserMF);
  v.Visit("useRightHandForVRPointer", useRightHandForVRPointer);
}

// [SECTION] Control state

void GameDirector::SetEnableControls(ControlsAllowed allowed, ControlOverrideCallback onChanged) {
  m_controlsAllowed = allowed;
  SetEnableCursor(allowed != ControlsAllowed::ALL);
  if (lastControlChange) {
    // Taken out first: the callback may set the controls again.
    ControlOverrideCallback told = std::move(lastControlChange);
    lastControlChange            = nullptr;
    told();
  }
  lastControlChange = std::move(onChanged);
}

void GameDirector::OnApplicationFocus(bool focused) {
  if (!focused) {
    controlsBeforeFocusLoss = m_controlsAllowed;
    return;
  }
  // Only what focus handling itself may have taken is given back: a card game or console that
  // had the controls before the focus went keeps them.
  if (m_controlsAllowed == ControlsAllowed::NONE && !IsAnyUIMenuActive() &&
      controlsBeforeFocusLoss != ControlsAllowed::NONE)
    SetEnableControls(controlsBeforeFocusLoss, nullptr);
}

// [SECTION] Active menu

void GameDirector::ChangeActiveMenu(UIMenu* menu) {
  UIMenu* current = lastMenu.Get();
  Player* p       = player.Get();
  const bool keyboard = p && p->controls() == Player::ControlType::KEYBOARD;
  if (current && current->keyboardHeadTransform && keyboard) p->SetShowModel(true);
  if (menu && menu->keyboardHeadTransform && keyboard) p->SetShowModel(false);
  // The new menu is set before the old one hears it left, so a menu that stops menu input
  // from its exit hook is not exited twice.
  lastMenu = menu;
  if (current) current->OnExitUIInput();
}

void GameDirector::BeginUIInput(UIMenu* newMenu, Player* newSourcePlayer, bool useRight) {
  useRightHandForVRPointer = useRight;
  if (!newMenu) {
    engine::LogError("ERROR Cannot BeginUIInput to null menu!");
    return;
  }
  if (lastMenu == newMenu) return;
  Ref<UIMenu>       menu(newMenu);
  Ref<Player>       source(newSourcePlayer);
  Ref<GameDirector> self(this);
  engine::Log("[GameDirector] Menu input: " + newMenu->gameObject()->name());
  ChangeActiveMenu(newMenu);
  // The left menu's exit hook is game code: when it ended menu input (or began another menu)
  // or took this menu or the director away, this begin is over.
  if (!self) return;
  if (!menu) {
    StopUIInput();  // the left menu's pointer must not go on
    return;
  }
  if (!(lastMenu == menu)) return;
  newSourcePlayer = source.Get();
  if (newSourcePlayer) newSourcePlayer->SetCrosshair(false);
  sourcePlayer = newSourcePlayer;
  UpdateSourcePlayerUIControlType();
  if (UIMenu* m = menu.Get()) m->OnBeginUIInput();
}

void GameDirector::UpdateSourcePlayerUIControlType() {
  if (uiRoutine.Running()) uiRoutine.Stop();
  Player*                src = sourcePlayer.Get();
  Ref<engine::Transform> pointer;
  Ref<Player>            owner;
  bool                   rightHand = false;
  PlayerButton           which     = PlayerButton::GRIP;
  bool                   laser     = false;
  if (src && src->controls() == Player::ControlType::VR) {
    pointer   = src->HandPointer(useRightHandForVRPointer);
    laser     = bool(pointer);
    owner     = src;
    rightHand = useRightHandForVRPointer;
    which     = PlayerButton::ACTION;
    if (!laser) engine::LogError("[GameDirector] ERROR no hand to point with; the menu follows the mouse");
  }
  if (!laser) {
    owner     = player;
    rightHand = false;
    which     = PlayerButton::GRIP;
    SetEnableCursor(true);
  }
  SetLaserVisible(laser);
  m_controlsAllowed = ControlsAllowed::NONE;
  if (!laserMesh) BuildLaserMesh();
  uiRoutine = StartRoutine(UIPointerRoutine(this, pointer, laser, owner, rightHand, which, lastMenu));
}

void GameDirector::StopUIInput() {
  if (!uiRoutine.Running()) return;
  engine::Log("[GameDirector] Menu input stopped");
  Ref<GameDirector> self(this);
  ChangeActiveMenu(nullptr);
  // The left menu's exit hook may have begun another menu, whose input stays.
  if (!self || lastMenu) return;
  uiRoutine.Stop();
  uiRoutine = {};
  // The element under the pointer hears the pointer leave (a tooltip hides).
  UpdateLastHovered();
  lastUIObjectDowned = nullptr;
  aimingAtUI         = false;
  SetLaserVisible(false);
  SetEnableControls(ControlsAllowed::ALL, nullptr);
  if (Player* src = sourcePlayer.Get()) {
    src->SetCrosshair(true);
    for (PlayerHandState* hand : {src->rightPlayerHandState(), src->leftPlayerHandState()})
      if (hand && hand->animSys()) hand->animSys()->SetTargetAndIdleOverrideAnimation(Player::Animation::NONE);
  }
  sourcePlayer = nullptr;
}

void GameDirector::UpdateLastHovered() {
  Ref<engine::GameObject> hovered = lastUIObjectHovered;
  lastUIObjectHovered             = nullptr;
  if (!hovered) return;
  engine::PointerEventData data;
  if (eventData) data = *eventData;
  Send(hovered, data, engine::UIEvent::POINTER_EXIT);
}

// [SECTION] Laser ribbon

void GameDirector::BuildLaserMesh() {
  laserVertices.assign(8, Vector3::zero());
  laserUVs = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1),
              Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)};
  laserIndices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  laserMesh    = std::make_shared<engine::Mesh>();
  laserMesh->SetVertices(laserVertices);
  laserMesh->SetUVs(laserUVs);
  laserMesh->SetTriangles(laserIndices);
  if (engine::MeshFilter* mf = raycastLaserMF.Get()) mf->SetMesh(laserMesh);
}

void GameDirector::DrawLaser(const Vector3& start, const Vector3& end, const Vector3& right, const Vector3& forward) {
  if (!laserMesh) BuildLaserMesh();
  // Two quads crossing along the ray, so the laser shows from every side.
  const Vector3 world[8] = {start + forward, start - forward, end + forward, end - forward,
                            start + right,   start - right,   end + right,   end - right};
  engine::Transform* holder = raycastLaserMF ? raycastLaserMF->transform() : nullptr;
  for (int i = 0; i < 8; ++i) laserVertices[size_t(i)] = holder ? holder->InverseTransformPoint(world[i]) : world[i];
  // Only the corners move: the UVs and triangles set at building stay.
  laserMesh->SetVertices(laserVertices);
  laserMesh->RecalculateBounds();
}

void GameDirector::SetLaserVisible(bool visible) {
  if (engine::MeshFilter* mf = raycastLaserMF.Get()) mf->gameObject()->SetActive(visible);
}

}  // namespace quom
