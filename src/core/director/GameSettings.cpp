/*
 * Holds the player's settings, turns them to and from text for saving, and carries changes to the
 * objects that use them. Each saved value has a table entry with a reader and a writer; the
 * writers parse text without checking ranges, so OnAwake has to run after a restore to bring
 * values back in. The operations store the new value first and then, in some cases, call the
 * director or the sky.
 */
#include "core/director/GameSettings.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "player/PlayerHandState.h"
#include "core/standins/SkyDirector.h"
#include "engine/render/Lighting.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace quom {

namespace pt = property_text;
using Kind = QuomFileAttribute::AssetStorage;

REGISTER_COMPONENT(GameSettings);

// Two lists describe the same members: this one uses the member names, savedProperties the names
// without the prefix. A new setting that must be saved needs an entry there as well.
void GameSettings::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("m_mouseSensitivity", m_mouseSensitivity);
  v.Visit("m_musicVolume", m_musicVolume);
  v.Visit("m_worldTime", m_worldTime);
  v.Visit("m_dayNightCycleSpeedIndex", m_dayNightCycleSpeedIndex);
  v.Visit("m_disableGrabToggle", m_disableGrabToggle);
  v.Visit("m_pressToTurn", m_pressToTurn);
  v.Visit("m_vrControls", m_vrControls);
  v.Visit("m_trackpadMovementUseRight", m_trackpadMovementUseRight);
  v.Visit("m_antiAliasing", m_antiAliasing);
  v.Visit("m_shaderLOD", m_shaderLOD);
}

// [SECTION] Saved properties

namespace {
GameSettings& Self(QuomSessionAsset& a) { return static_cast<GameSettings&>(a); }
const GameSettings& Self(const QuomSessionAsset& a) { return static_cast<const GameSettings&>(a); }

// The member pointer is captured by value, since the lambdas outlive this call inside the table.
// The writer reports success for whatever ToFloat returns; a range such as 0..1 is enforced later
// by ClampToValidRanges.
QuomProperty FloatProperty(const char* name, float GameSettings::*field) {
  return {name, Kind::SINGLE, [field](const QuomSessionAsset& a) { return pt::FromFloat(Self(a).*field); },
          [field](QuomSessionAsset& a, std::string_view t) { Self(a).*field = pt::ToFloat(t); return true; }};
}
QuomProperty IntProperty(const char* name, int32_t GameSettings::*field) {
  return {name, Kind::INT32, [field](const QuomSessionAsset& a) { return pt::FromInt(Self(a).*field); },
          [field](QuomSessionAsset& a, std::string_view t) { Self(a).*field = pt::ToInt(t); return true; }};
}
QuomProperty BoolProperty(const char* name, bool GameSettings::*field) {
  return {name, Kind::BOOLEAN, [field](const QuomSessionAsset& a) { return pt::FromBool(Self(a).*field); },
          [field](QuomSessionAsset& a, std::string_view t) { Self(a).*field = pt::ToBool(t); return true; }};
}
}  // namespace

// The table is built on the first call and shared by all instances, which works because the
// accessors take the object as an argument.
const std::vector<QuomProperty>& GameSettings::savedProperties() const {
  static const std::vector<QuomProperty> table = [&] {
    // The qualified call picks the base version; an unqualified one would re-enter this function
    // while its static is still being built.
    std::vector<QuomProperty> t = QuomSessionAsset::savedProperties();
    t.push_back(FloatProperty("mouseSensitivity", &GameSettings::m_mouseSensitivity));
    t.push_back(FloatProperty("musicVolume", &GameSettings::m_musicVolume));
    t.push_back(FloatProperty("worldTime", &GameSettings::m_worldTime));
    t.push_back(IntProperty("dayNightCycleSpeedIndex", &GameSettings::m_dayNightCycleSpeedIndex));
    t.push_back(BoolProperty("disableGrabToggle", &GameSettings::m_disableGrabToggle));
    t.push_back(BoolProperty("pressToTurn", &GameSettings::m_pressToTurn));
    t.push_back({"vrControls", Kind::VR_CONTROL_TYPE,
                 [](const QuomSessionAsset& a) { return pt::FromInt(int32_t(Self(a).m_vrControls)); },
                 [](QuomSessionAsset& a, std::string_view text) {
                   // A number that maps to no control type makes the writer return false and
                   // leaves m_vrControls as it was.
                   auto v = engine::EnumFromInt<Player::VRControlType>(pt::ToInt(text));
                   if (!v) return false;
                   Self(a).m_vrControls = *v;
                   return true;
                 }});
    t.push_back(BoolProperty("trackpadMovementUseRight", &GameSettings::m_trackpadMovementUseRight));
    t.push_back(IntProperty("antiAliasing", &GameSettings::m_antiAliasing));
    t.push_back(IntProperty("shaderLOD", &GameSettings::m_shaderLOD));
    return t;
  }();
  return table;
}

// [SECTION] Range checks

int GameSettings::MaxDayNightCycleSpeedIndex() {
  // Five texts give 4; a sky with three speeds lowers that to 2. A sky with no speeds would give
  // -1, raised to 0 so that the clamp in ClampToValidRanges never gets an upper bound below its
  // lower one.
  int max = int(dayNightCycleSpeedDesc.size()) - 1;
  if (SkyDirector* sky = GameDirector::skyDirector.Get()) max = std::min(max, sky->cycleSpeedCount() - 1);
  return std::max(max, 0);
}

void GameSettings::OnAwake() { ClampToValidRanges(); }

void GameSettings::ClampToValidRanges() {
  auto report = [](const char* name, const std::string& was, const std::string& now) {
    engine::Log(std::string("[Settings] ") + name + " " + was + " is out of range; using " + now);
  };
  auto clampFloat = [&](const char* name, float& v, float lo, float hi) {
    // std::clamp would hand a NaN straight back, so non-finite values are caught first and become
    // the lower bound: a sensitivity of 300 turns into 250, but infinity into 10.
    float fixed = std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
    if (fixed == v) return;
    report(name, pt::FromFloat(v), pt::FromFloat(fixed));
    v = fixed;
  };
  clampFloat("mouseSensitivity", m_mouseSensitivity, kMinMouseSensitivity, kMaxMouseSensitivity);
  clampFloat("musicVolume", m_musicVolume, 0, 1);
  // Any finite time is accepted, negative or many days long; only NaN and infinity are reset.
  if (!std::isfinite(m_worldTime)) {
    report("worldTime", pt::FromFloat(m_worldTime), "0");
    m_worldTime = 0;
  }
  int maxIndex = MaxDayNightCycleSpeedIndex();
  if (m_dayNightCycleSpeedIndex < 0 || m_dayNightCycleSpeedIndex > maxIndex) {
    int fixed = std::clamp<int>(m_dayNightCycleSpeedIndex, 0, maxIndex);
    report("dayNightCycleSpeedIndex", pt::FromInt(m_dayNightCycleSpeedIndex), pt::FromInt(fixed));
    m_dayNightCycleSpeedIndex = fixed;
  }
  // An unsupported sample count turns anti-aliasing off, as the cycle would.
  if (m_antiAliasing != 0 && m_antiAliasing != 2 && m_antiAliasing != 4 && m_antiAliasing != 8) {
    report("antiAliasing", pt::FromInt(m_antiAliasing), "0");
    m_antiAliasing = 0;
  }
}

// [SECTION] Operations

void GameSettings::AdjustMouseSensitivity(float direction) { SetMouseSensitivity(m_mouseSensitivity + direction); }

void GameSettings::SetMouseSensitivity(float amount) {
  m_mouseSensitivity = std::clamp(amount, kMinMouseSensitivity, kMaxMouseSensitivity);
}

// The step carries both size and sign: 0.9 plus 0.2 is held at 1. The director is called once the
// new volume is stored.
void GameSettings::AdjustMusicVolume(float direction) {
  SetMusicVolume(m_musicVolume + direction);
  if (GameDirector* d = GameDirector::instance.Get()) d->UpdateMusicVolume();
}

void GameSettings::SetMusicVolume(float percent) { m_musicVolume = std::clamp(percent, 0.0f, 1.0f); }

void GameSettings::SetWorldTime(float newTime) {
  m_worldTime = newTime;
  if (SkyDirector* sky = GameDirector::skyDirector.Get()) sky->ApplyDayNightCycle();
}

void GameSettings::ShiftWorldTime(float timeAmount) { SetWorldTime(m_worldTime + timeAmount); }

// Stepping stops at the ends instead of wrapping: from 4, +1 stays 4. The text lookup relies on
// the setter's clamp to stay inside the array.
std::string GameSettings::AdjustDayTimeSpeedIndex(int direction) {
  SetDayNightCycleSpeedIndex(m_dayNightCycleSpeedIndex + direction);
  if (SkyDirector* sky = GameDirector::skyDirector.Get()) sky->UpdateDayNightCycleSpeed();
  return std::string(dayNightCycleSpeedDesc[size_t(m_dayNightCycleSpeedIndex)]);
}

void GameSettings::SetDayNightCycleSpeedIndex(int index) {
  m_dayNightCycleSpeedIndex = std::clamp(index, 0, int(dayNightCycleSpeedDesc.size()) - 1);
}

void GameSettings::CycleAntiAliasing() {
  switch (m_antiAliasing) {
    case 0: m_antiAliasing = 2; break;
    case 2: m_antiAliasing = 4; break;
    case 4: m_antiAliasing = 8; break;
    default: m_antiAliasing = 0; break;  // 1, 3, 8 and anything else
  }
  if (GameDirector* d = GameDirector::instance.Get()) d->ApplyAntiAliasingSettings();
}

void GameSettings::CycleQualitySetting() {
  // The level lives in the engine, not in a field here; the remainder takes the last level back to
  // 0.
  engine::QualitySettings::SetQualityLevel((engine::QualitySettings::qualityLevel() + 1) % engine::QualitySettings::kLevels);
  if (GameDirector* d = GameDirector::instance.Get()) d->ApplyAntiAliasingSettings();
}

void GameSettings::SelectBestVRControllerSetup() {
  engine::Log("[Settings] Selected Index device");
  // Both switches are set before the player lookup, so they change even when there is no player to
  // receive the hand offsets.
  m_disableGrabToggle = true;
  m_pressToTurn       = false;
  Player* player = GameDirector::player.Get();
  if (!player) return;
  const engine::Vector3 position(-0.000290893f, 0.04441151f, -0.1133812f);
  const engine::Vector3 rotation(16.92607f, 108.1964f, 154.5403f);
  for (PlayerHandState* hand : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    if (hand) hand->SetAbsoluteVROffsets(position, rotation, true);
}

}  // namespace quom
