// The developer console: its lines and commands, the history, completion, and how it takes
// and gives back the player's controls and keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleTestKit.h"
#include "player/PauseMenu.h"
#include "tools/ConsoleCommands.h"

namespace quom::test {
namespace {

using engine::KeyCode;
using Lines = std::vector<std::string>;
using Allowed = GameDirector::ControlsAllowed;

// [SECTION] Lines and commands

TEST_F(ConsoleTest, StartsHiddenWithTheBannerAndTheFiveCommandsInOrder) {
  // SetUp has already created the console, so this capture sees the banner only because it is
  // logged during the first stepped frame.
  engine::LogCapture log;
  world->StepFrame(1.0f / 60);
  EXPECT_FALSE(console->isOpen());
  const Lines out = SplitLines(console->output());
  // Eleven banner lines and one line for each of the five commands; SplitLines counts only lines
  // that end in a newline.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[2], std::string(81, '-'));
  EXPECT_EQ(out[3], "<size=30><color=#F9F0E6>Tamsel Developer Console</color></size> ");
  EXPECT_EQ(out[6], "Type <color=orange>help</color> for list of available commands. ");
  EXPECT_EQ(out[11], "Help command has been added to the console.");
  EXPECT_EQ(out[15], "Clear console terminal command has been added to the console.");
  // The order counts as well as the words: the help list numbers the commands in the same order.
  std::vector<std::string> words;
  for (const auto& [word, command] : DevConsole::Commands()) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"help", "ragdoll", "walkspeed", "selected", "clear"}));
  EXPECT_TRUE(log.HasLine("[DevConsole] Select Character command has been added to the console."));
  EXPECT_TRUE(log.HasLine("[DevConsole] <size=30><color=#F9F0E6>Tamsel Developer Console</color></size> "));
}

TEST_F(ConsoleTest, EachLinePrintsWhatItShouldAndOnlyDigitsSetTheWalkingSpeed) {
  world->StepFrame(1.0f / 60);
  const std::string rule(50, '-');
  // Digits only, yet too large for a 64-bit integer and even for a float, whose limit is about
  // 3.4e38. It must be turned down with a message, not wrapped or made infinite.
  const std::string nines(40, '9');
  // An empty list of lines means that the command prints nothing, as for a speed that isn't all
  // digits. Spaces count: a trailing one doesn't make a parameter, and a doubled one makes the
  // help topic unknown. "selected " prints two messages, in this order.
  struct Case {
    std::string line;
    Lines       printed;
    float       speed = 0.2f;  // the player's walking speed afterwards
  } cases[] = {
      {"HELP", {DevConsole::CommandNotRecognized}},
      {"   ", {DevConsole::CommandNotRecognized}},
      {"help", {rule, "Available commands", "1) help", "2) ragdoll", "3) walkspeed", "4) selected", "5) clear"}},
      {"help  ragdoll", {DevConsole::CommandNotRecognized}},
      {"help ragdoll clear", {DevConsole::ParametersAmount}},
      {"help set", {DevConsole::CommandNotRecognized}},
      {"help ragdoll",
       {rule, "<b>Title of command</b>", "Ragdoll", "", "<b>Description</b>", "Ragdoll's Selected Companions", "",
        "<b>Usage</b>", "Syntax: ragdoll <muscle weights> ", "<color=#FA8072><muscle weights></color> are required!", "",
        "<b>Example</b>", "ragdoll 0.5", ""}},
      {"walkspeed 3", {"Set Walkspeed to 3"}, 3},
      {"walkspeed 007", {"Set Walkspeed to 7"}, 7},
      {"walkspeed 0.5", {}},
      {"walkspeed fast", {}},
      {"walkspeed " + nines, {DevConsole::ArgumentNotRecognized}},
      {"walkspeed reset", {"Reset Walkspeed"}},
      {"walkspeed", {DevConsole::ParametersAmount}},
      {"walkspeed ", {DevConsole::ParametersAmount}},
      {"walkspeed 1 2", {DevConsole::ParametersAmount}},
      {"ragdoll 0.5", {"No Companion's Selected"}},
      {"ragdoll", {DevConsole::ParametersAmount}},
      {"selected ", {DevConsole::ParametersAmount, DevConsole::ArgumentNotRecognized}},
      {"selected maybe", {DevConsole::ArgumentNotRecognized}},
      {"selected install", {"Selected All Companion's"}},
      {"selected none", {"Deselected All Companion's"}},
      {"clear now", {DevConsole::ParametersAmount}},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so a speed set by one line can't pass for the result of the next.
    player->walkSpeed = 0.2f;
    EXPECT_EQ(Run(c.line), c.printed) << c.line;
    EXPECT_EQ(player->walkSpeed, c.speed) << c.line;
  }
}

TEST_F(ConsoleTest, AMuscleWeightIsAFiniteNumberFromZeroToOne) {
  struct Case {
    const char* text;
    bool        read;
    float       weight;
  } cases[] = {{"0.5", true, 0.5f}, {"0", true, 0}, {"1", true, 1}, {"+.25", true, 0.25f}, {"5e-1", true, 0.5f},
               {"abc", false, 0},  {"nan", false, 0}, {"inf", false, 0}, {"-1", false, 0},   {"2", false, 0},
               {"1.0001", false, 0}, {"", false, 0},  {"0.5x", false, 0}, {"++1", false, 0}};
  for (const Case& c : cases) {
    // A value outside the range, so a reader that reports success without writing the weight is
    // caught.
    float w = -7;
    // The whole text must be the number: "0.5x" fails although it starts well, and one plus sign
    // is accepted but not two. The weight is compared only after a success.
    EXPECT_EQ(CommandRagdoll::ReadMuscleWeight(c.text, w), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(w, c.weight) << c.text;
    }
  }
}

TEST_F(ConsoleTest, EnterEchoesAndRunsTheLineAndClearBringsBackTheStartingOutput) {
  world->StepFrame(1.0f / 60);
  // Taken after the first frame, when the banner and the command lines are already there.
  const std::string start = console->output();
  Open();
  EXPECT_EQ(Enter("walkspeed 4"), (Lines{"walkspeed 4", "Set Walkspeed to 4"}));
  EXPECT_EQ(player->walkSpeed, 4);
  EXPECT_EQ(console->typedLine(), "");
  EXPECT_EQ(Enter("nonsense"), (Lines{"nonsense", DevConsole::CommandNotRecognized}));
  // Created only now, so the count below covers just the lines that clear logs.
  engine::LogCapture log;
  // Typed without Enter(), which cuts the output at its earlier length. After clear the output is
  // shorter than that, and substr would throw.
  Type("clear");
  Press("enter");
  EXPECT_EQ(console->output(), start);
  EXPECT_EQ(log.Count("[DevConsole] Help command has been added to the console."), 1u) << "the output is logged again";
  // An empty line does nothing at all.
  const std::string before = console->output();
  Press("enter");
  EXPECT_EQ(console->output(), before);
}

// [SECTION] History and completion

TEST_F(ConsoleTest, AHistoryOfFiveHoldsFourLinesAndTheFifthClearsIt) {
  // Must be set before the first frame, in which the console starts up.
  console->_clipboardSize = 5;
  world->StepFrame(1.0f / 60);
  Open();
  // Four lines leave one of the five slots free; filling that one is what empties the history
  // further down.
  for (const char* line : {"help", "walkspeed 1", "walkspeed 2", "walkspeed 3"}) Enter(line);
  Press("upArrow");
  EXPECT_EQ(console->typedLine(), "walkspeed 3");
  // Three more steps back pass "walkspeed 2" and "walkspeed 1" and end at "help".
  Press("upArrow");
  Press("upArrow");
  Press("upArrow");
  EXPECT_EQ(console->typedLine(), "help");
  Press("upArrow");
  EXPECT_EQ(console->typedLine(), "help") << "the oldest line stays";
  Press("downArrow");
  EXPECT_EQ(console->typedLine(), "walkspeed 1");
  // From "walkspeed 1" these go to "walkspeed 2", "walkspeed 3" and then past the newest line.
  for (int i = 0; i < 3; ++i) Press("downArrow");
  EXPECT_EQ(console->typedLine(), "") << "down past the newest line empties the field";
  Press("downArrow");
  EXPECT_EQ(console->typedLine(), "");

  // The fifth line fills the last slot: everything goes, that line included.
  const Lines printed = Enter("walkspeed 5");
  // back() on an empty list is undefined, so the test stops here if nothing was printed.
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), "Console clipboard <color=#00FF7F>cleared</color>");
  EXPECT_EQ(console->_clipboardIndexer, 0);
  Press("upArrow");
  EXPECT_EQ(console->typedLine(), "") << "Up finds nothing";
}

TEST_F(ConsoleTest, TabCompletesACommandWordFromItsFirstLetters) {
  world->StepFrame(1.0f / 60);
  Open();
  // Three matching letters are enough and two are not: "wal" completes, "he" stays. Case doesn't
  // matter, and wrong letters after the match are replaced, so "helpme" becomes "help". A line
  // that already has its argument is left alone.
  struct Case {
    const char* typed;
    const char* after;
  } cases[] = {{"wal", "walkspeed"}, {"WAL", "walkspeed"}, {"sel", "selected"}, {"helpme", "help"},
               {"walkspeed 2", "walkspeed 2"}, {"he", "he"}, {"xyz", "xyz"}, {"clearly", "clear"}};
  for (const Case& c : cases) {
    console->SetTypedLine(c.typed);
    Press("tab");
    EXPECT_EQ(console->typedLine(), c.after) << c.typed;
  }
  // Tab and Enter type nothing into the line.
  console->SetTypedLine("");
  // The tab arrives both as a key and as a character in the text. "ab" completes to nothing, so
  // the result shows that the character was dropped.
  Frame({"tab"}, "ab\t");
  EXPECT_EQ(console->typedLine(), "ab");
}

// [SECTION] Controls

TEST_F(ConsoleTest, F1TakesTheControlsAndGivesThemBackButNotWhileThePauseMenuIsOpen) {
  world->StepFrame(1.0f / 60);
  Press("f1");
  EXPECT_TRUE(console->isOpen());
  EXPECT_EQ(director->controlsAllowed(), Allowed::NONE);
  Press("f1");
  EXPECT_FALSE(console->isOpen());
  EXPECT_EQ(director->controlsAllowed(), Allowed::ALL);

  PauseMenu* book = Spawn<PauseMenu>("Book");
  player->m_pauseMenu = book;
  Press("f1");
  // The book opens while the console is still up. Closing the console must then leave the controls
  // at NONE, or the player could walk about behind the open book.
  book->IsPauseMenuOpen = true;
  Press("f1");
  EXPECT_FALSE(console->isOpen());
  EXPECT_EQ(director->controlsAllowed(), Allowed::NONE) << "the book keeps them";
}

TEST_F(ConsoleTest, SwitchingToVRHidesTheConsoleAndGivesTheControlsBackAndF1DoesNothingThere) {
  world->StepFrame(1.0f / 60);
  Open();
  // Leaves text in the line, so the empty line at the end proves that hiding cleared it.
  Type("walk");
  player->SetControls(Player::ControlType::VR);
  // The console gets a frame in which to notice the new control type.
  world->StepFrame(1.0f / 60);
  EXPECT_FALSE(console->isOpen());
  EXPECT_EQ(director->controlsAllowed(), Allowed::ALL);
  // If the keyboard stayed captured, keys would still be held back for a console nobody can see.
  EXPECT_FALSE(engine::Input::keyboardCaptured());
  Press("f1");
  EXPECT_FALSE(console->isOpen());
  // Back at the keyboard the history and the console work as before.
  player->SetControls(Player::ControlType::KEYBOARD);
  Press("f1");
  EXPECT_TRUE(console->isOpen());
  EXPECT_EQ(console->typedLine(), "") << "a hidden console empties its line";
}

TEST_F(ConsoleTest, WhileOpenTypedLettersGoToTheLineAndFireNoGestureOrCrouch) {
  world->StepFrame(1.0f / 60);
  Open();
  const float height = player->keyboardTargetHeight;
  // These keys go straight into the input, without a script. BeginFrame comes first, so each one
  // counts as newly pressed in the frame that follows.
  for (KeyCode k : {KeyCode::R, KeyCode::F, KeyCode::E, KeyCode::Q, KeyCode::LEFT_CONTROL}) {
    engine::Input::BeginFrame();
    engine::Input::SetKey(k, true);
    world->StepFrame(0.02f);
    for (PlayerHandState* hand : {right, left}) {
      // Both are checked, because a gesture may be asked for before it is the one playing.
      EXPECT_EQ(hand->animSys()->targetAnim, Player::Animation::IDLE) << engine::EnumName(k);
      EXPECT_EQ(hand->animSys()->currentAnim(), Player::Animation::IDLE) << engine::EnumName(k);
    }
    EXPECT_EQ(player->keyboardTargetHeight, height) << engine::EnumName(k);
    // Released before the next key, so each is tried alone.
    engine::Input::SetKey(k, false);
  }
  Type("rfeq");
  EXPECT_EQ(console->typedLine(), "rfeq");
  // Closed, the same key waves.
  Press("f1");
  engine::Input::BeginFrame();
  // The counterpart of the loop above: the same way of pressing does reach the hands, so their
  // stillness was the open console's doing.
  engine::Input::SetKey(KeyCode::R, true);
  world->StepFrame(0.02f);
  EXPECT_TRUE(right->animSys()->targetAnim == Player::Animation::GESTURE_WAVE ||
              right->animSys()->currentAnim() == Player::Animation::GESTURE_WAVE);
}

TEST_F(ConsoleTest, ANegativeHistorySizeIsLoggedAndTurnsTheHistoryOff) {
  engine::LogCapture log;
  // The function sets the size before the console checks it at its start, which is why -3 appears
  // in the log and 0 in the field.
  DevConsole* other = Spawn<DevConsole>("Other Console", [](DevConsole& c) { c._clipboardSize = -3; });
  EXPECT_EQ(other->_clipboardSize, 0);
  EXPECT_TRUE(log.Contains("[DevConsole] _clipboardSize -3 is negative"));
  EXPECT_EQ(DevConsole::Instance.Get(), console) << "the first console stays the live one";
}

}  // namespace
}  // namespace quom::test
