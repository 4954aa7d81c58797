#pragma once
// Fixtures of the menu and hint tests: a fresh world with a main camera, a player stand-in
// driven through the engine's input state (as the window drives it), a director, and menus
// made in code whose panel sits 2 m in front of the camera.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/menus/UIMenu.h"
#include "player/Player.h"
#include "core/PlayerSupport.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"

#include "core/SpawnSupport.h"

namespace quom::test {

// A menu that writes its two hooks to the trace as "<object>.begin" / "<object>.exit".
class TraceMenu : public UIMenu {
public:
  void OnBeginUIInput() override { Trace().push_back(gameObject()->name() + ".begin"); }
  void OnExitUIInput() override { Trace().push_back(gameObject()->name() + ".exit"); }
};

// Writes every pointer event it receives to the trace as "<object>:<event>".
class EventTrace : public engine::Component,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler,
                   public engine::IPointerClickHandler {
public:
  void OnPointerEnter(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":enter"); }
  void OnPointerExit(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":exit"); }
  void OnPointerDown(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":down"); }
  void OnPointerUp(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":up"); }
  void OnPointerClick(engine::PointerEventData&) override { Trace().push_back(gameObject()->name() + ":click"); }
};

class MenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    engine::Physics::ResetSettings();
    engine::Input::Reset();
    // The player's controls read the game's input actions from the content.
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    Trace().clear();
    world = std::make_unique<engine::World>();
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->AddComponent<engine::Camera>()->m_mainCamera = true;
    head   = cam->transform();
    player = Spawn<Player>("Player", [&](Player& p) {
      p.SetCharacterType(Character::Type::PLAYER);
      p.m_head = head;
      GiveHands(p);
      // The head stays level with the root, where the menus of these tests expect it.
      p.keyboardCurrentHeight = p.keyboardTargetHeight = p.keyboardStandingHeight = 0;
      p.keyboardMaxHeightOverride = 0;
    });
    head->SetParent(player->transform(), true);
    director = Spawn<GameDirector>("Director", [&](GameDirector& d) { d.m_player = player; });
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
    Trace().clear();
  }

  // One frame with one physics step.
  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->StepFrame(engine::Time::fixedDeltaTime());
  }
  void RunSeconds(float seconds) { Frame(int(seconds / engine::Time::fixedDeltaTime() + 0.5f)); }

  // The mouse as the window reports it; the stand-in's controls read it in the next frame.
  void Mouse(const engine::Vector2& screen, bool leftDown) {
    engine::Input::SetMousePosition(screen);
    engine::Input::SetMouseButton(0, leftDown);
  }
  void ClickAt(const engine::Vector2& screen) {
    Mouse(screen, true);
    Frame();
    Mouse(screen, false);
    Frame();
  }

  struct PanelMenu {
    UIMenu*             menu   = nullptr;
    engine::GameObject* panel  = nullptr;
    engine::GameObject* button = nullptr;
  };
  // A menu of type T whose 2 m x 1 m panel stands at z on the camera's axis, with a button
  // (100 x 40 units) in its middle; the panel has a physics trigger on the UI layer.
  template <class T = TraceMenu>
  PanelMenu MakeMenu(const std::string& name, float z = 2, const std::function<void(T&)>& fill = {}) {
    PanelMenu out;
    engine::GameObject* root = engine::GameObject::Create(name);
    engine::GameObject* panel = engine::GameObject::Create(name + " Panel", root->transform());
    panel->transform()->SetPosition(engine::Vector3(0, 0, z));
    panel->transform()->SetLocalScale(engine::Vector3(0.01f, 0.01f, 0.01f));
    auto* canvas = panel->AddComponent<engine::Canvas>();
    panel->GetComponent<engine::RectTransform>()->SetSizeDelta({200, 100});
    canvas->SetCollider(true);
    auto* caster = panel->AddComponent<engine::GraphicRaycaster>();
    out.button = MakeElement(panel, name + " Button", {0, 0}, {100, 40});
    out.button->AddComponent<engine::Button>();
    out.button->AddComponent<EventTrace>();
    out.panel = panel;
    out.menu  = Spawn<T>(name + " Menu", [&](T& m) {
      m.graphicRaycaster = caster;
      if (fill) fill(m);
    }, root->transform());
    return out;
  }
  engine::GameObject* MakeElement(engine::GameObject* parent, const std::string& name, const engine::Vector2& pos,
                                  const engine::Vector2& size) {
    engine::GameObject* go = engine::GameObject::Create(name, parent->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    go->AddComponent<engine::Image>();
    return go;
  }
  // Where an element's centre shows on the screen.
  static engine::Vector2 ScreenOf(engine::GameObject* element) {
    engine::Canvas::ForceUpdateCanvases();
    engine::Vector3 corners[4];
    element->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    return {s.x, s.y};
  }
  static engine::Vector2 OffScreen() { return {5, 5}; }

  std::unique_ptr<engine::World> world;
  engine::Transform*             head     = nullptr;
  Player*                        player   = nullptr;
  GameDirector*                  director = nullptr;
};

}  // namespace quom::test
