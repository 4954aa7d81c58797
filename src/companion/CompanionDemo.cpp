/*
 * Walks the director's character registry on each fixed tick and sends every companion the
 * requests that have come due on her own clock. All companions share one list, but progress is
 * kept per instance id, so one who appears later still plays it from the beginning. The list is
 * read strictly in order, so an entry with an earlier time placed after a later one waits for it.
 */
#include "companion/CompanionDemo.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace quom {

REGISTER_COMPONENT(CompanionDemo);

void CompanionDemo::Request::Fields(engine::FieldVisitor& v) {
  v.Visit("animation", animation);
  v.Visit("at", at);
}

void CompanionDemo::Fields(engine::FieldVisitor& v) {
  v.Visit("m_requests", m_requests);
}

void CompanionDemo::FixedUpdate() {
  if (!m_logged) {
    m_logged = true;
    engine::Log("[CompanionDemo] Stand-in for the behaviours: " + std::to_string(m_requests.size()) +
                " scripted animation requests per companion");
  }
  const double now = engine::Time::time();
  const auto& registry = GameDirector::characters().objects;
  for (size_t i = 0; i < registry.size(); ++i) {
    auto* companion = dynamic_cast<Companion*>(registry[i].Get());
    if (!companion) continue;
    // An existing entry is left untouched, so the start time is fixed on her first tick.
    Progress& p = m_progress.try_emplace(companion->instanceId(), Progress{now, 0}).first->second;
    // Catches up on everything due: with times 2 and 5, a first check at 6 seconds sends both at
    // once. The index moves on before the name is parsed, so an unknown name is logged once and
    // skipped.
    while (p.next < m_requests.size() && now - p.start >= m_requests[p.next].at) {
      const Request& r = m_requests[p.next++];
      if (const auto anim = engine::EnumParse<Companion::Animation>(r.animation)) {
        engine::Log("[CompanionDemo] " + companion->gameObject()->name() + " is asked for " + r.animation);
        companion->SetTargetAnimation(*anim);
      } else {
        engine::LogError("[CompanionDemo] No animation " + r.animation);
      }
    }
  }
}

}  // namespace quom
