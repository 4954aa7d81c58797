/*
 * Keeps done flags indexed by objective value and lets a command-line switch complete objectives
 * at set times. The switch's check and the scheduler both go through the same parser, so they
 * agree on which values are valid. A scheduled routine waits for its time and then calls the
 * callback it was given instead of touching the flags itself. Completion sets a flag at most once,
 * and nothing here clears it again.
 */
#include "player/Objectives.h"

#include <charconv>
#include <cmath>

#include "engine/app/CommandLine.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "player/PauseMenu.h"
#include "mobile/BrenkSdk.h"

namespace quom {

namespace {
// Guards the index into the flags. Both ends are tested because the enum's base type is signed: -1
// is refused as well as 16. Unused values such as 5 pass, since they have a slot too.
bool InRange(PlayerObjectives::ObjectiveType type) {
  return int32_t(type) >= 0 && int32_t(type) < PlayerObjectives::kFlags;
}

const engine::ListSwitch kObjective(
    "--objective", "NAME@S", "completes the objective NAME (e.g. BAKE_A_PASTRY) at S seconds of game time (again for more)",
    [](const std::string& value) {
      // The parsed values are dropped here; only the verdict counts, and an empty text means the
      // value is accepted.
      PlayerObjectives::ObjectiveType type{};
      float                           at = 0;
      return PlayerObjectives::ParseObjectiveSwitch(value, type, at)
                 ? std::string()
                 : "takes an objective's name, @ and a time of 0 s or more, not " + value;
    });

// The parameters are taken by value because they must outlive the call that starts the routine. A
// time already reached skips the loop.
engine::Routine CompleteAt(engine::Ref<engine::Component> host, PlayerObjectives::ObjectiveType type, float at,
                           std::function<void(PlayerObjectives::ObjectiveType)> complete) {
  while (engine::Time::time() < at) co_await engine::NextFrame();
  // The host can be destroyed during the wait, so it is tested again before the callback runs.
  if (!host) co_return;
  engine::Log("[Objectives] Completing " + std::string(engine::EnumName(type)) + " from the command line");
  complete(type);
}
}  // namespace

bool PlayerObjectives::ParseObjectiveSwitch(const std::string& value, ObjectiveType& outType, float& outAt) {
  const size_t at = value.find('@');
  if (at == std::string::npos) return false;
  auto type = engine::EnumParse<ObjectiveType>(std::string_view(value).substr(0, at));
  float seconds = 0;
  const char* last = value.data() + value.size();
  auto [end, ec]   = std::from_chars(value.data() + at + 1, last, seconds);
  // The number must run to the end of the text, so 5s and 1@2 fail, as does an empty number. The
  // finite test is needed because from_chars accepts inf and nan. The outputs are written only
  // after this line, so a failed parse leaves them untouched.
  if (!type || ec != std::errc() || end != last || !std::isfinite(seconds) || seconds < 0) return false;
  outType = *type;
  outAt   = seconds;
  return true;
}

void PlayerObjectives::ScheduleCommandLineObjective(engine::Component& host,
                                                    std::function<void(ObjectiveType)> complete) {
  for (const std::string& value : kObjective.values()) {
    ObjectiveType type{};
    float         at = 0;
    if (!ParseObjectiveSwitch(value, type, at)) continue;
    host.StartRoutine(CompleteAt(engine::Ref<engine::Component>(&host), type, at, complete));
  }
}

const std::array<PlayerObjectives::ObjectiveType, 11>& PlayerObjectives::InOrder() {
  static const std::array<ObjectiveType, 11> order{
      ObjectiveType::POKE_ANGRY, ObjectiveType::MAKE_ANGRY_WITH_HEADPAT, ObjectiveType::MAKE_HAPPY_WITH_HEADPAT,
      ObjectiveType::THROW_DUCK, ObjectiveType::GIVE_2_DONUTS, ObjectiveType::FIND_WENDREL_A_WATER_REED,
      ObjectiveType::WATER_REED_SMACK, ObjectiveType::FIND_HAT, ObjectiveType::HOLD_HANDS_AND_WALK,
      ObjectiveType::BAKE_A_PASTRY, ObjectiveType::POUR_FLOUR_ON_HEAD};
  return order;
}

std::string PlayerObjectives::GetAchievementDescription(ObjectiveType type) {
  switch (type) {
    case ObjectiveType::POKE_ANGRY: return "戳一个女孩的脸，直到她生气";
    case ObjectiveType::MAKE_ANGRY_WITH_HEADPAT: return "粗鲁的摸头让她生气";
    case ObjectiveType::MAKE_HAPPY_WITH_HEADPAT: return "温柔的摸头让她开心";
    case ObjectiveType::THROW_DUCK: return "让一个女孩朝你扔一个鸭子";
    case ObjectiveType::GIVE_2_DONUTS: return "让她拿着两个甜甜圈";
    case ObjectiveType::FIND_WENDREL_A_WATER_REED: return "给她找一根芦苇";
    case ObjectiveType::WATER_REED_SMACK: return "让女孩用芦苇打你";
    case ObjectiveType::FIND_HAT: return "给女孩找一顶遮阳帽";
    case ObjectiveType::HOLD_HANDS_AND_WALK: return "牵着一个女孩的手四处走走";
    case ObjectiveType::BAKE_A_PASTRY: return "烤糕点";
    case ObjectiveType::POUR_FLOUR_ON_HEAD: return "把面粉倒在女孩的头上";
  }
  return "";
}

bool PlayerObjectives::IsAchievementComplete(ObjectiveType type) const {
  return InRange(type) && objectives[size_t(type)];
}

void PlayerObjectives::CompleteAchievement(ObjectiveType objective, PauseMenu* book) {
  // The flags are 16 wide: another value would write past them.
  if (!InRange(objective)) {
    engine::LogError("[Objectives] ERROR objective " + std::to_string(int32_t(objective)) + " is out of range");
    return;
  }
  if (objectives[size_t(objective)]) return;
  engine::LogDebug("<color=#00FFFFFF>AD FullVideoTime CompleteAchievement</color>");
  BrenkSdk::RequestFullVideo();
  // Set with or without a book, so a later call for the same objective stops at the check above.
  objectives[size_t(objective)] = true;
  if (book)
    book->DisplayHUDMessage(GetAchievementDescription(objective), true, PauseMenu::HintType::ACHIEVEMENT,
                            PauseMenu::MenuTutorial::NONE);
}

}  // namespace quom
