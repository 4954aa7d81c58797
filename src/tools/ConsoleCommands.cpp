/*
 * Implements the commands that can be typed into the developer console. Each constructor fills in
 * the texts, and CreateCommand hands the object to the console's table, which owns it from then
 * on. When a line is entered, the console calls RunCommand with the split words; the command
 * checks their number and content first, then acts on the player, the selected companions or the
 * output, and answers through Print. The ragdoll command works on the selection that the selected
 * command edits, which is kept in the player's finger pointer and not here.
 */
#include "tools/ConsoleCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "companion/Companion.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/GameDirector.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "tools/DevConsole.h"

namespace quom {

namespace {

void Print(const std::string& msg) { DevConsole::AddStaticMessageToConsole(msg); }

std::string Colored(std::string_view color, std::string_view text) {
  return "<color=" + std::string(color) + ">" + std::string(text) + "</color>";
}

// May return null after logging an error, so callers check the result before they use it.
Player* ThePlayer() {
  Player* p = GameDirector::player.Get();
  if (!p) engine::LogError("[DevConsole] The scene has no player");
  return p;
}

// The shortest text that reads back as the same float ("007" gives 7).
std::string Shortest(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Whether the companion's head is within select range of the player's head.
bool NearPlayer(const Companion& c, const Player& p) {
  const engine::Transform* ch = c.head();
  const engine::Transform* ph = p.head();
  // A missing head on either side counts as not near, so such a companion is neither selected nor
  // deselected.
  if (!ch || !ph) return false;
  return (ch->position() - ph->position()).magnitude() < CommandSelectCharacter::kSelectRange;
}

}  // namespace

// Takes ownership. When the table refuses the command, the object is destroyed, and the false
// returned here makes AddCommandToConsole give back null instead of a dangling pointer.
bool ConsoleCommand::Register(std::unique_ptr<ConsoleCommand> command) {
  if (!command) return false;
  // Both texts are copied first, because the command is moved away before the message is built.
  const std::string word = command->Command();
  const std::string name = command->Name();
  const bool kept = DevConsole::AddCommandsToConsole(word, std::move(command));
  Print(name + " command has been added to the console.");
  return kept;
}

// [SECTION] help

CommandHelp::CommandHelp() {
  SetName("Help");
  SetCommand("help");
  SetDescription("Returns description for specified command (or all available commands if parameter is not specified)");
  SetHelp("Syntax: help <command name> \n" + Colored(DevConsole::OptionalColor, "<command name>") + " is optional");
  SetExample("help set");
}

CommandHelp* CommandHelp::CreateCommand() { return AddCommandToConsole(std::make_unique<CommandHelp>()); }

// The words include the command itself, so a size of 1 means no parameter. A trailing space counts
// as a parameter: "help " arrives as "help" and an empty word, which matches no command and gets
// the not recognized message.
void CommandHelp::RunCommand(const std::vector<std::string>& data) {
  const std::string rule(50, '-');
  if (data.size() == 1) {
    Print(rule);
    Print("Available commands");
    int position = 1;
    // The numbers follow the order of registration, since the table is appended to and not sorted.
    for (const auto& [word, command] : DevConsole::Commands()) Print(std::to_string(position++) + ") " + word);
    return;
  }
  // The word is looked up before the words are counted, so "help foo bar" reports an unknown
  // command and "help clear bar" a wrong number of parameters.
  const ConsoleCommand* command = DevConsole::FindCommand(data[1]);
  if (!command) {
    Print(DevConsole::CommandNotRecognized);
    return;
  }
  if (data.size() > 2) {
    Print(DevConsole::ParametersAmount);
    return;
  }
  Print(rule);
  Print("<b>Title of command</b>");
  Print(command->Name() + "\n");
  Print("<b>Description</b>");
  Print(command->Description() + "\n");
  Print("<b>Usage</b>");
  Print(command->Help() + "\n");
  Print("<b>Example</b>");
  Print(command->Example() + "\n");
}

// [SECTION] ragdoll

CommandRagdoll::CommandRagdoll() {
  SetName("Ragdoll");
  SetCommand("ragdoll");
  SetDescription("Ragdoll's Selected Companions");
  SetHelp("Syntax: ragdoll <muscle weights> \n" + Colored(DevConsole::RequiredColor, "<muscle weights>") + " are required!");
  SetExample("ragdoll 0.5");
}

CommandRagdoll* CommandRagdoll::CreateCommand() { return AddCommandToConsole(std::make_unique<CommandRagdoll>()); }

// Leaves out untouched unless the whole text is a valid weight. "+0.5" gives 0.5; "+", "++0.5",
// "0.5x" and "1.5" are refused.
bool CommandRagdoll::ReadMuscleWeight(const std::string& text, float& out) {
  std::string_view v(text);
  if (v.starts_with('+')) v.remove_prefix(1);  // a sign the reader below does not take
  if (v.empty() || v[0] == '+') return false;
  float value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // The end check refuses trailing characters. from_chars also reads "nan" and "inf", and a NaN
  // would pass both range comparisons because they are false for it, so isfinite has to stay.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value) || value < 0 || value > 1) return false;
  out = value;
  return true;
}

void CommandRagdoll::RunCommand(const std::vector<std::string>& data) {
  if (data.size() != 2) {
    Print(DevConsole::ParametersAmount);
    return;
  }
  // A weight that is not a finite number in 0..1 would drive her muscles with nonsense.
  float weight = 0;
  if (!ReadMuscleWeight(data[1], weight)) {
    Print(DevConsole::ArgumentNotRecognized);
    return;
  }
  Player* player = ThePlayer();
  ObjectFingerPointer* pointer = player ? player->objectFingerPointer() : nullptr;
  // A copy of the live references, so the loop below does not depend on the pointer's list staying
  // unchanged while companions go into ragdoll mode. Each reference is resolved again just before
  // use.
  std::vector<engine::Ref<Companion>> selection;
  if (pointer)
    for (const auto& c : pointer->selectedCompanions)
      if (c) selection.push_back(c);
  if (selection.empty()) {
    Print("No Companion's Selected");
    return;
  }
  for (const engine::Ref<Companion>& c : selection)
    if (Companion* her = c.Get()) her->BeginRagdollMode(weight, Companion::Animation::FALLING_LOOP);
}

// [SECTION] walkspeed

CommandSetPlayerSpeed::CommandSetPlayerSpeed() {
  SetName("Player Walkspeed");
  SetCommand("walkspeed");
  SetDescription("Sets the Player WalkSpeed, Default WalkSpeed is 0.2");
  SetHelp("Syntax: walkspeed <walkspeed> \n" + Colored(DevConsole::RequiredColor, "<walkspeed>") + " is required!");
  SetExample("walkspeed 0.5, walkspeed reset");
}

CommandSetPlayerSpeed* CommandSetPlayerSpeed::CreateCommand() {
  return AddCommandToConsole(std::make_unique<CommandSetPlayerSpeed>());
}

void CommandSetPlayerSpeed::RunCommand(const std::vector<std::string>& data) {
  // "walkspeed " with a trailing space yields an empty second word. It must be refused here,
  // because all_of is true for an empty range and would treat it as a number.
  if (data.size() != 2 || data[1].empty()) {
    Print(DevConsole::ParametersAmount);
    return;
  }
  const std::string& arg = data[1];
  const bool digits = std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    // Too many digits for a finite float: an infinite speed would throw the player out of the world.
    float speed = 0;
    // from_chars reports a value beyond the float range as an error, so the speed is assigned only
    // after a complete, finite read.
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), speed, std::chars_format::fixed);
    if (ec != std::errc() || end != arg.data() + arg.size() || !std::isfinite(speed)) {
      Print(DevConsole::ArgumentNotRecognized);
      return;
    }
    if (Player* p = ThePlayer()) p->walkSpeed = speed;
    Print("Set Walkspeed to " + Shortest(speed));
    return;
  }
  if (arg.find("reset") != std::string::npos) {
    // The same default is quoted in the description text above; change both together.
    if (Player* p = ThePlayer()) p->walkSpeed = 0.2f;
    Print("Reset Walkspeed");
  }
}

// [SECTION] selected

CommandSelectCharacter::CommandSelectCharacter() {
  SetName("Select Character");
  SetCommand("selected");
  SetDescription("Selects/Deselects Companion's");
  SetHelp("Syntax: selected <all/none> \n" + Colored(DevConsole::RequiredColor, "<all/none>") + " is required!");
  SetExample("selected all, selected none");
}

CommandSelectCharacter* CommandSelectCharacter::CreateCommand() {
  return AddCommandToConsole(std::make_unique<CommandSelectCharacter>());
}

void CommandSelectCharacter::RunCommand(const std::vector<std::string>& data) {
  if (data.size() != 2) {
    Print(DevConsole::ParametersAmount);
    return;
  }
  const std::string& arg = data[1];
  if (arg.empty()) Print(DevConsole::ParametersAmount);
  // The words are searched for inside the argument, and "all" wins when both occur.
  const bool all = arg.find("all") != std::string::npos;
  const bool none = !all && arg.find("none") != std::string::npos;
  if (!all && !none) {
    Print(DevConsole::ArgumentNotRecognized);
    return;
  }
  Player* player = ThePlayer();
  ObjectFingerPointer* pointer = player ? player->objectFingerPointer() : nullptr;
  // A pointer that is not null implies a player that is not null, which is why both branches may
  // dereference player.
  if (pointer && all) {
    // A snapshot: the rings' routines are game code.
    std::vector<engine::Ref<Companion>> near;
    const auto& registry = GameDirector::characters().objects;
    // Companions already selected are left out, so the list gets no duplicates and OnSelected is
    // not called for them again.
    for (size_t i = 0; i < registry.size(); ++i)
      if (auto* c = dynamic_cast<Companion*>(registry[i].Get()); c && NearPlayer(*c, *player) && !pointer->IsSelected(c))
        near.emplace_back(c);
    for (const engine::Ref<Companion>& c : near) {
      Companion* her = c.Get();
      if (!her) continue;
      if (CharacterSelectionTarget* ring = her->characterSelectionTarget()) ring->OnSelected();
      pointer->selectedCompanions.push_back(c);
    }
  } else if (pointer) {
    // Loops over a copy, because the original list shrinks inside the loop. Companions out of
    // range stay selected.
    std::vector<engine::Ref<Companion>> selection = pointer->selectedCompanions;
    for (const engine::Ref<Companion>& c : selection) {
      Companion* her = c.Get();
      if (!her || !NearPlayer(*her, *player)) continue;
      if (CharacterSelectionTarget* ring = her->characterSelectionTarget()) ring->OnUnselected();
      // Erases by identity, not by position, since positions in the list shift with each removal
      // and may also change in OnUnselected.
      std::erase_if(pointer->selectedCompanions, [&](const engine::Ref<Companion>& s) { return s.Get() == her; });
    }
  }
  Print(all ? "Selected All Companion's" : "Deselected All Companion's");
}

// [SECTION] clear

CommandClearConsole::CommandClearConsole() {
  SetName("Clear console terminal");
  SetCommand("clear");
  SetDescription("Removes all commands data from the window.");
  SetHelp("Syntax: clear");
  SetExample("clear");
}

CommandClearConsole* CommandClearConsole::CreateCommand() {
  return AddCommandToConsole(std::make_unique<CommandClearConsole>());
}

// Takes no parameters, and a trailing space already counts as one: "clear " is split into two
// words and refused.
void CommandClearConsole::RunCommand(const std::vector<std::string>& data) {
  if (data.size() != 1) {
    Print(DevConsole::ParametersAmount);
    return;
  }
  std::string word = data[0];
  std::transform(word.begin(), word.end(), word.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  if (word != "clear") {
    Print(DevConsole::TypeNotSupported);
    return;
  }
  // When the text belongs to the live console, SetOutput is used so that the restored lines are
  // logged too; otherwise only the text object is reset.
  if (DevConsole* console = DevConsole::Instance.Get(); console && console->_consoleText == ConsoleTextRef.Get())
    console->SetOutput(ConsoleStartingInfo);
  else if (engine::Text* text = ConsoleTextRef.Get())
    text->SetText(ConsoleStartingInfo);
}

}  // namespace quom
