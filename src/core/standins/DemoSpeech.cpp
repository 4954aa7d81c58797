/*
 * Shows one symbol in a companion's speech bubble at a set time and logs when the bubble has gone
 * again. Update moves one way from WAITING through SHOWN to DONE, so it runs once per component.
 */
#include "core/standins/DemoSpeech.h"

#include <string>

#include "companion/look/SpeechBubbleDisplay.h"
#include "core/director/GameDirector.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace quom {

REGISTER_COMPONENT(DemoSpeech);

void DemoSpeech::Fields(engine::FieldVisitor& v) {
  v.Visit("m_companion", m_companion);
  v.Visit("m_symbol", m_symbol);
  v.Visit("m_time", m_time);
}

void DemoSpeech::Update() {
  // Without a named companion: the first one the director ticks (the first start brings her later).
  if (!m_companion) m_companion = engine::Ref<Companion>(GameDirector::FirstRegisteredCompanion());
  Companion* companion = m_companion.Get();
  SpeechBubbleDisplay* bubble = companion ? companion->m_speechBubbleDisplay.Get() : nullptr;
  const std::string symbol(engine::EnumName(m_symbol));
  if (m_phase == Phase::WAITING && engine::Time::time() >= m_time) {
    GameDirector* director = GameDirector::instance.Get();
    // A bubble or director missing at that moment ends the script; there is no second try on a
    // later frame.
    if (!bubble || !director) {
      engine::LogError("[DemoSpeech] No companion bubble or no director to show " + symbol);
      m_phase = Phase::DONE;
      return;
    }
    // The hidden check is in the else branch, so it first runs on a later update than this one.
    bubble->DisplayBubble(director->GetSpeechBubbleTexture(m_symbol));
    engine::Log("[DemoSpeech] " + companion->gameObject()->name() + " shows the " + symbol + " bubble (scripted, no animation)");
    m_phase = Phase::SHOWN;
  } else if (m_phase == Phase::SHOWN && (!bubble || !bubble->gameObject()->activeSelf())) {
    // A bubble that no longer exists counts as hidden too, so the script doesn't wait for it
    // forever.
    engine::Log("[DemoSpeech] the " + symbol + " bubble faded and hid itself");
    m_phase = Phase::DONE;
  }
}

}  // namespace quom
