/*
 * Animates the loading panel from the engine's clock in LateUpdate and keeps it at the player's
 * position and rotation, while SetDescription supplies the progress line from outside.
 */
#include "core/save/FileLoadStatus.h"

#include <cmath>

#include "core/director/GameDirector.h"
#include "player/Player.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"

namespace quom {

REGISTER_COMPONENT(FileLoadStatus);

void FileLoadStatus::Fields(engine::FieldVisitor& v) {
  v.Visit("imageLogo", imageLogo);
  v.Visit("title", title);
  v.Visit("m_description", m_description);
}

void FileLoadStatus::SetDescription(std::string text) {
  if (engine::Text* t = m_description.Get()) t->SetText(text);
  // Kept even without a text component; moved only here because SetText above still needs the
  // string.
  m_lastDescription = std::move(text);
}

void FileLoadStatus::Show(bool show) { gameObject()->SetActive(show); }

void FileLoadStatus::LateUpdate() {
  // In double: late in a long run a float angle would only move in steps.
  const double time = engine::Time::time();
  if (engine::Transform* logo = imageLogo.Get()) {
    logo->SetLocalRotation(engine::Quaternion::Euler(engine::Vector3(0, 0, float(std::fmod(20 * time, 360.0)))));
    // The sine is mapped to 0..1, so the scale swings between 0.45 and 0.5.
    const float s = 0.45f + 0.05f * (0.5f + 0.5f * float(std::sin(4 * time)));
    logo->SetLocalScale(engine::Vector3(s, s, s));
  }
  dots += 5 * float(engine::Time::deltaTime());
  // The remainder gives 0 to 3 dots: a count of 6.5 leaves 2.5, cut to 2.
  if (engine::Text* t = title.Get()) t->SetText("加载中" + std::string(size_t(std::fmod(dots, 4.0f)), '.'));
  if (Player* p = GameDirector::player.Get())
    transform()->SetPositionAndRotation(p->transform()->position(), p->transform()->rotation());
}

}  // namespace quom
