/*
 * Shows a one-time hint and then removes its own object. Entering the volume calls ActivateHint
 * with the trigger's own transform as anchor, while other code may call it with another parent.
 * The text goes to the pause menu as a HUD message or to the tutorial manager as a bubble. Without
 * a target menu the object is destroyed straight away; with one, a routine polls until that menu
 * is open, switches the follow-up object on and then destroys the trigger.
 */
#include "core/menus/HintCollisionTrigger.h"

#include "core/director/GameDirector.h"
#include "core/menus/UIMenu.h"
#include "player/Player.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/ui/UI.h"

namespace quom {

REGISTER_COMPONENT(HintCollisionTrigger);

void HintCollisionTrigger::Fields(engine::FieldVisitor& v) {
  v.Visit("hintText", hintText);
  v.Visit("vrHintText", vrHintText);
  v.Visit("localSpawnPosition", localSpawnPosition);
  v.Visit("scale", scale);
  v.Visit("sprite", m_sprite);
  v.Visit("useHUD", useHUD);
  v.Visit("useSound", useSound);
  v.Visit("targetMenu", targetMenu);
  v.Visit("enableOnEnterTargetMenu", enableOnEnterTargetMenu);
  // Content can set this too: a trigger loaded as activated ignores its volume and direct calls
  // alike.
  v.Visit("activated", activated);
}

void HintCollisionTrigger::OnTriggerEnter(engine::Collider* other) {
  if (!UIMenu::PlayerOfCollider(other)) return;
  ActivateHint(transform(), nullptr, nullptr);
}

std::string HintCollisionTrigger::Message() const {
  const Player* player = GameDirector::player.Get();
  const bool    vr     = player && player->controls() == Player::ControlType::VR;
  // A one-character vrHintText such as a lone space counts as unset, so VR players get hintText.
  return vr && TutorialManager::Utf16Length(vrHintText) > 1 ? vrHintText : hintText;
}

std::shared_ptr<engine::Texture2D> HintCollisionTrigger::Sprite() const {
  return m_sprite.empty() ? nullptr : engine::Image::LoadSprite(m_sprite);
}

void HintCollisionTrigger::ActivateHint(engine::Transform* parent, Item* source,
                                        TutorialManager::ExitRoutineFunction exitFunction) {
  if (activated) return;
  const std::string message = Message();
  // Set before anything is shown, so a second collider or a nested call returns at the top.
  activated = true;
  engine::Ref<HintCollisionTrigger> self(this);
  if (useHUD) {
    Player*    player = GameDirector::player.Get();
    PauseMenu* menu   = player ? player->pauseMenu() : nullptr;
    if (menu) menu->DisplayHUDMessage(message, useSound, PauseMenu::HintType::HINT, PauseMenu::MenuTutorial::NONE);
    else engine::LogError("[HINT TRIGGER] ERROR no pause menu for the HUD message of " + gameObject()->name());
  } else if (TutorialManager* tutorial = TutorialManager::main.Get()) {
    tutorial->DisplayHint(parent, localSpawnPosition, message, Sprite(), scale, source, std::move(exitFunction));
  } else {
    engine::LogError("[HINT TRIGGER] ERROR no hint service for " + gameObject()->name());
  }
  // Showing the message runs other code, which may have destroyed this trigger; members are not
  // touched until that is ruled out.
  if (!self) return;
  if (!targetMenu) {
    engine::Destroy(gameObject());
    return;
  }
  engine::Component* host = GameDirector::instance.Get();
  if (!host) host = this;
  // The routine is static and takes a Ref, so it can run on the director and notice when the
  // trigger is gone.
  host->StartRoutine(WaitForTargetMenu(self));
}

engine::Routine HintCollisionTrigger::WaitForTargetMenu(engine::Ref<HintCollisionTrigger> self) {
  while (true) {
    HintCollisionTrigger* t = self.Get();
    if (!t) co_return;
    GameDirector* d = GameDirector::instance.Get();
    // Matching lastMenu is not enough by itself; some menu must also be active at that moment.
    if (d && d->IsAnyUIMenuActive() && t->targetMenu && d->lastMenu == t->targetMenu.Get()) break;
    co_await engine::NextFrame();
  }
  HintCollisionTrigger* t = self.Get();
  engine::Log("[HINT TRIGGER] Enabled " + t->gameObject()->name());
  if (engine::GameObject* go = t->enableOnEnterTargetMenu.Get()) go->SetActive(true);
  else engine::LogError("ERROR target menu object is null!");
  engine::Destroy(t->gameObject());
}

}  // namespace quom
