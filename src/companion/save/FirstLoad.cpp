/*
 * Brings one pooled companion into the scene at this object's pose. It builds a record from her
 * present state, then runs two routines on the director one after the other: the first loads her
 * card, the second applies the record. Both waits share one flag and also end if she is destroyed
 * meanwhile.
 */
#include "companion/save/FirstLoad.h"

#include <memory>

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

REGISTER_COMPONENT(FirstLoad);

void FirstLoad::Fields(engine::FieldVisitor& v) { v.Visit("m_cardFilename", m_cardFilename); }

engine::Routine FirstLoad::LoadFirstCompanion(GameDirector& director) {
  const std::string      card = m_cardFilename;
  engine::Ref<Companion> companion(director.GetCompanionFromPool());
  if (!companion) {
    engine::LogError("[Companion] First start: no companion to be had from the pool");
    co_return;
  }
  using Record = GameDirector::QuomFile::SerializedCompanion;
  auto record = std::make_shared<Record>(card, GameDirector::QuomFile::SerializedAsset(*companion.Get()));
  record->propertiesAsset.transform.position = transform()->position();
  record->propertiesAsset.transform.rotation = transform()->rotation();
  record->serviceIndex                       = -1;
  record->activeTaskSession.taskIndex        = 0;  // idle
  // Each routine calls back exactly once, also when it fails.
  auto done = std::make_shared<bool>(false);
  // The callback holds its own share of the flag, so it can still write to it after this routine
  // has ended.
  director.StartRoutine(Companion::LoadCompanionFromSerializedCompanion(card, companion, [done] { *done = true; }));
  while (!*done && companion) co_await engine::NextFrame();
  if (!companion) co_return;
  *done = false;
  // The flag had to be lowered first, or the wait for this second routine would end at once.
  director.StartRoutine(companion->InitializeCompanion(record, [done] { *done = true; }));
  while (!*done && companion) co_await engine::NextFrame();
  if (Companion* c = companion.Get()) engine::Log("[Companion] First start: " + c->gameObject()->name() + " joined");
}

}  // namespace quom
