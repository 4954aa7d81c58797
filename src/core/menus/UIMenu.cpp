/*
 * Opens a menu for a player standing in its trigger volume and ends menu input when the player
 * leaves. Entering colliders are gathered, and a watch routine is started if none is running; it
 * polls each frame, hands the menu to the director once and then ends. ClickExitMenu is the way
 * out, stopping both the watch and the input.
 */
#include "core/menus/UIMenu.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "player/PlayerHandState.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "player/Player.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/ui/UI.h"

namespace quom {

using engine::Ref;

void UIMenu::Fields(engine::FieldVisitor& v) {
  v.Visit("graphicRaycaster", graphicRaycaster);
  v.Visit("keyboardHeadTransform", keyboardHeadTransform);
}

Player* UIMenu::PlayerOfCollider(engine::Collider* collider) {
  if (!engine::IsAlive(collider)) return nullptr;
  Player* p = collider->gameObject()->GetComponentInParent<Player>(true);
  if (!p || p->characterType() != Character::Type::PLAYER) return nullptr;
  return p;
}

void UIMenu::OnTriggerEnter(engine::Collider* other) {
  Player* player = PlayerOfCollider(other);
  if (!player) return;
  std::erase_if(m_playerColliders, [](const Ref<engine::Collider>& c) { return !c; });
  if (std::find(m_playerColliders.begin(), m_playerColliders.end(), Ref<engine::Collider>(other)) == m_playerColliders.end())
    m_playerColliders.push_back(other);
  if (!persistUIRoutine.Running()) StartWatching(player);
}

void UIMenu::OnTriggerExit(engine::Collider* other) {
  if (!PlayerOfCollider(other)) return;
  // With two of the player's colliders inside, the first exit leaves one and the stay goes on.
  // Destroyed ones are dropped too, as they would otherwise keep the list from emptying.
  std::erase_if(m_playerColliders, [other](const Ref<engine::Collider>& c) { return !c || c == other; });
  if (m_playerColliders.empty()) ClickExitMenu();
}

void UIMenu::StartWatching(Player* player) {
  engine::Component* host = GameDirector::instance.Get();
  if (!host) host = this;
  persistUIRoutine = host->StartRoutine(WatchRoutine(this, player));
}

void UIMenu::ClickExitMenu() {
  // The stay is over whatever the routine waits for: no menu opens after the player left.
  if (persistUIRoutine.valid()) {
    persistUIRoutine.Stop();
    persistUIRoutine = {};
  }
  if (GameDirector* d = GameDirector::instance.Get()) d->StopUIInput();
}

bool UIMenu::IsLookedAtBy(const Player& player) const {
  engine::Transform* head = player.head();
  // An unset ray caster has to fail here: the comparison at the end would match a hit object
  // without one, null against null.
  if (!head || !graphicRaycaster) return false;
  if (!GamePhysics::GetRaycastInfo(head->position(), head->forward(), kLookDistance, Instance::uiMask,
                                   engine::QueryTriggerInteraction::Collide, 0.01f))
    return false;
  engine::Collider* hit = GamePhysics::result().collider;
  if (!hit) return false;
  return hit->gameObject()->GetComponent<engine::GraphicRaycaster>() == graphicRaycaster.Get();
}

// Once per frame while the player stays: waits while another menu is open, then opens this
// one as soon as the player asks for it.
engine::Routine UIMenu::WatchRoutine(Ref<UIMenu> self, Ref<Player> player) {
  while (true) {
    UIMenu*       menu     = self.Get();
    Player*       p        = player.Get();
    GameDirector* director = GameDirector::instance.Get();
    // Looked up anew each frame, as any of the three may go away during the wait; the watch then
    // ends.
    if (!menu || !p || !director) co_return;
    if (!director->IsAnyUIMenuActive()) {
      const bool vr = p->controls() == Player::ControlType::VR;
      PlayerHandState* left = p->leftPlayerHandState();
      // The grip test comes before the look test, so the ray is cast only when the left grip
      // reports its release.
      if (vr || (left && left->gripState.isUp() && menu->IsLookedAtBy(*p))) {
        director->BeginUIInput(menu, p, true);
        co_return;
      }
    }
    co_await engine::NextFrame();
  }
}

}  // namespace quom
