/*
 * Runs the in-game developer console: it opens and closes the canvas, collects a typed line, runs
 * it and shows the result. Update drives it all: F1 toggles, typed text reaches the input field,
 * and Enter echoes the line, passes it to ParseInput and then stores it in the history. The
 * command table is shared by all consoles and outlives them; the first live console becomes
 * Instance, and static messages go to it. Awake has to empty the table before Start fills it,
 * because a word that is already present is not replaced.
 */
#include "tools/DevConsole.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Utf8.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "player/PauseMenu.h"
#include "player/Player.h"
#include "tools/ConsoleCommands.h"

// [SECTION] Index
//  - Messages
//  - Set-up
//  - The frame: F1, typing, Enter, history, completion
//  - Output
//  - Running a line and the history

namespace quom {

using engine::KeyCode;

// [SECTION] Messages

const std::string DevConsole::CommandNotRecognized = "Command not <color=#ffcc00>recognized</color>";
const std::string DevConsole::ArgumentNotRecognized =
    "Argument not <color=" + std::string(WarningColor) + ">recognized</color>";
const std::string DevConsole::ExecutedSuccessfully =
    "Command executed <color=" + std::string(ExecutedColor) + ">successfully</color>";
const std::string DevConsole::ParametersAmount =
    "Wrong <color=" + std::string(WarningColor) + ">amount of parameters</color>";
const std::string DevConsole::TypeNotSupported =
    "Type of command <color=" + std::string(WarningColor) + ">not supported</color>";
const std::string DevConsole::SceneNotFound =
    "Scene <color=" + std::string(WarningColor) + ">not found</color>. Make sure that you have placed it inside <color=" +
    std::string(WarningColor) + ">build settings</color>";
// The leading line break leaves a blank line before the message in the output, and LogLines writes
// an empty entry for it.
const std::string DevConsole::ClipboardCleared =
    "\nConsole clipboard <color=" + std::string(OptionalColor) + ">cleared</color>";

namespace {

// The banner the output starts with.
std::string Banner() {
  const std::string rule(81, '-');
  return "\n\n" + rule + "\n<size=30><color=#F9F0E6>Tamsel Developer Console</color></size> \n" + rule + "\n\n" +
         "Type <color=orange>help</color> for list of available commands. \n" +
         "Type <color=orange>help <command></color> for command details. \n" + " \n" + " \n" + "\n";
}

// Code points that split a line into words.
bool IsWhiteSpace(uint32_t cp) {
  // The range from 0x2000 stops at 0x200A, so a zero width space (0x200B) does not split words and
  // stays part of the word around it.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Changes only the bytes of A to Z. The bytes of multi-byte UTF-8 characters lie outside that
// range, so they survive and the length stays the same.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

Player* ThePlayer() { return GameDirector::player.Get(); }

}  // namespace

// Built on the first call, so it can be used whatever the order in which other static objects are
// set up.
DevConsole::CommandTable& DevConsole::Commands() {
  static CommandTable table;
  return table;
}

// An exact, case-sensitive match. The table keeps ownership, so the pointer is good only until the
// table is cleared.
ConsoleCommand* DevConsole::FindCommand(std::string_view word) {
  for (auto& [name, command] : Commands())
    if (name == word) return command.get();
  return nullptr;
}

// [SECTION] Set-up

void DevConsole::Fields(engine::FieldVisitor& v) {
  v.Visit("_consoleCanvas", _consoleCanvas);
  v.Visit("_scrollRect", _scrollRect);
  v.Visit("_consoleText", _consoleText);
  v.Visit("_inputText", _inputText);
  v.Visit("_consoleInput", _consoleInput);
  v.Visit("_clipboardSize", _clipboardSize);
  v.Visit("_tabMinCharLength", _tabMinCharLength);
}

void DevConsole::Awake() {
  // Runs before the Instance check, so a second console is corrected as well. In Start a negative
  // size would turn into a huge size_t.
  if (_clipboardSize < 0) {
    engine::LogError("[DevConsole] _clipboardSize " + std::to_string(_clipboardSize) +
                     " is negative: read as 0, the history is off");
    _clipboardSize = 0;
  }
  if (Instance) return;
  Instance = this;
  // Drops the commands left by an earlier console. They would block the new registrations, and the
  // old clear command would keep its reference to the earlier console's text.
  Commands().clear();
}

void DevConsole::Start() {
  _clipboard.assign(size_t(_clipboardSize), std::string());
  _clipboardIndexer = _clipboardCursor = 0;
  if (engine::Canvas* canvas = _consoleCanvas.Get()) canvas->gameObject()->SetActive(false);
  // The banner is set before the commands are created, because each registration appends a line
  // and SetOutput replaces the whole text.
  SetOutput(Banner());
  CommandHelp::CreateCommand();
  CommandRagdoll::CreateCommand();
  CommandSetPlayerSpeed::CreateCommand();
  CommandSelectCharacter::CreateCommand();
  // Created last, so the text captured here holds the banner and all the registration lines, and
  // clear brings back exactly that. The result is null when another console has already registered
  // the word; that command then keeps its own text.
  if (CommandClearConsole* clear = CommandClearConsole::CreateCommand()) {
    clear->ConsoleTextRef      = _consoleText;
    clear->ConsoleStartingInfo = output();
  }
}

void DevConsole::OnDisable() {
  if (engine::InputField* field = _consoleInput.Get()) field->DeactivateInputField();
}

// [SECTION] The frame

bool DevConsole::isOpen() const {
  // The canvas's own active flag is the only record of the open state; without a canvas the
  // console counts as closed.
  const engine::Canvas* canvas = _consoleCanvas.Get();
  return canvas && canvas->gameObject()->activeSelf();
}

void DevConsole::SetOpen(bool open) {
  engine::Canvas* canvas = _consoleCanvas.Get();
  // Does nothing when the state would not change, so Update may call this every frame for a VR
  // player without touching the controls again.
  if (!canvas || open == isOpen()) return;
  GameDirector* director = GameDirector::instance.Get();
  if (!open) {
    canvas->gameObject()->SetActive(false);
    if (engine::InputField* field = _consoleInput.Get()) field->DeactivateInputField();
    const Player*    player = ThePlayer();
    const PauseMenu* book   = player ? player->pauseMenu() : nullptr;
    // Controls stay off while the pause menu is open; closing the console must not hand them back
    // behind the menu.
    if (director && !(book && book->IsPauseMenuOpen)) director->SetEnableControls(GameDirector::ControlsAllowed::ALL, nullptr);
    return;
  }
  if (director) director->SetEnableControls(GameDirector::ControlsAllowed::NONE, nullptr);
  canvas->gameObject()->SetActive(true);
  ActivateInput();
}

void DevConsole::ActivateInput() {
  if (engine::InputField* field = _consoleInput.Get()) field->ActivateInputField();
}

void DevConsole::Update() {
  const Player* player = ThePlayer();
  if (player && player->controls() == Player::ControlType::VR) {
    // A VR player cannot type: the console closes as F1 would, so no VR player is left
    // without controls.
    SetOpen(false);
    if (engine::InputField* field = _consoleInput.Get()) field->DeactivateInputField();
    SetTypedLine("");
    return;
  }
  if (engine::Input::GetKeyDown(KeyCode::F1)) SetOpen(!isOpen());
  // While closed, the line is emptied every frame, so nothing typed earlier is left when the
  // console opens.
  if (!isOpen()) {
    SetTypedLine("");
    return;
  }
  // Comes before the Enter check, so characters that arrive in the same frame as Enter are part of
  // the line that runs.
  FeedTypedText();
  if (engine::Input::GetKeyDown(KeyCode::RETURN)) {
    const std::string line = typedLine();
    if (!line.empty()) {
      AddMessageToConsole(line);
      ParseInput(line);
      // Stored after the command has run, so the notice of a cleared history appears below the
      // command's own output. Lines that were not recognized are stored too.
      if (_clipboardSize != 0) StoreCommandInTheClipboard(line);
    }
    SetTypedLine("");
    ActivateInput();
  }
  if (engine::Input::GetKeyDown(KeyCode::UP_ARROW)) HistoryUp();
  if (engine::Input::GetKeyDown(KeyCode::DOWN_ARROW)) HistoryDown();
  if (engine::Input::GetKeyDown(KeyCode::TAB)) CompleteCommandWord();
}

void DevConsole::FeedTypedText() {
  engine::InputField* field = _consoleInput.Get();
  if (!field || !field->isFocused()) return;
  // An event system that has the field selected delivers the text itself.
  const engine::EventSystem* events = engine::EventSystem::current();
  // Feeding the field here as well would enter each character twice.
  if (events && events->m_readInput && events->currentSelectedGameObject() == field->gameObject()) return;
  if (!engine::Input::inputString().empty()) field->OnTextInput(engine::Input::inputString());
  if (engine::Input::GetKeyDown(KeyCode::BACKSPACE)) field->OnKey(engine::UIKey::BACKSPACE);
}

// _clipboardIndexer is the next free slot, and a cursor equal to it means no stored line is shown.
// With three lines in slots 0 to 2 both are 3; Up shows slots 2, 1 and 0 in turn, then stays on 0.
void DevConsole::HistoryUp() {
  if (_clipboardSize == 0 || _clipboardIndexer == 0) return;
  if (_clipboardCursor == _clipboardIndexer) {
    _clipboardCursor = _clipboardIndexer - 1;
    ShowClipboardSlot(_clipboardCursor);
  } else if (_clipboardCursor > 0) {
    --_clipboardCursor;
    ShowClipboardSlot(_clipboardCursor);
  } else {
    ShowClipboardSlot(0);
  }
}

// Stepping past the newest line lands on the free slot, which is still empty and so clears the
// input. With three stored lines, Down goes from slot 2 to slot 3 and then stops.
void DevConsole::HistoryDown() {
  if (_clipboardSize == 0 || _clipboardIndexer == 0 || _clipboardCursor >= _clipboardIndexer) return;
  ++_clipboardCursor;
  ShowClipboardSlot(_clipboardCursor);
}

void DevConsole::ShowClipboardSlot(int32_t slot) {
  if (slot < 0 || size_t(slot) >= _clipboard.size()) return;
  SetTypedLine(_clipboard[size_t(slot)]);  // the caret always sits at the end
}

void DevConsole::CompleteCommandWord() {
  const std::string typed = typedLine();
  const std::vector<uint32_t> cps = engine::DecodeUtf8(typed);
  // Counts characters, not bytes. With a minimum of 0, an empty line passes too and completes to
  // the first command in the table.
  if (cps.size() < size_t(std::max(_tabMinCharLength, 0))) return;
  if (std::any_of(cps.begin(), cps.end(), IsWhiteSpace)) return;
  const std::string lowered = AsciiLower(typed);
  for (const auto& [word, command] : Commands()) {
    const std::vector<uint32_t> wordCps = engine::DecodeUtf8(word);
    std::string piece;
    // Cuts the command word to the typed length, so "ra" is compared with "ra" and becomes
    // "ragdoll". A longer input is compared with the whole word, so "helper" becomes "help". The
    // first match in table order wins.
    for (size_t i = 0; i < std::min(cps.size(), wordCps.size()); ++i) engine::AppendUtf8(piece, wordCps[i]);
    if (lowered.starts_with(AsciiLower(piece))) {
      SetTypedLine(word);
      return;
    }
  }
}

std::string DevConsole::typedLine() const {
  const engine::InputField* field = _consoleInput.Get();
  return field ? field->text() : std::string();
}

void DevConsole::SetTypedLine(const std::string& line) {
  engine::InputField* field = _consoleInput.Get();
  // Writes only on a difference, so the clearing in every frame does not keep resetting the field.
  if (field && field->text() != line) field->SetText(line);
}

// [SECTION] Output

void DevConsole::LogLines(std::string_view text) {
  size_t begin = 0;
  while (true) {
    const size_t end = text.find('\n', begin);
    engine::Log("[DevConsole] " + std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin)));
    if (end == std::string_view::npos) return;
    begin = end + 1;
  }
}

void DevConsole::AddMessageToConsole(const std::string& msg) {
  // Logged first and in any case, so the message is kept even when no text object is set.
  LogLines(msg);
  if (engine::Text* text = _consoleText.Get()) text->SetText(text->text() + msg + "\n");
}

void DevConsole::AddStaticMessageToConsole(const std::string& msg) {
  if (DevConsole* console = Instance.Get()) console->AddMessageToConsole(msg);
  else LogLines(msg);
}

std::string DevConsole::output() const {
  const engine::Text* text = _consoleText.Get();
  return text ? text->text() : std::string();
}

void DevConsole::SetOutput(const std::string& out) {
  // The text ends with a line break; the lines before it are what the output shows.
  LogLines(out.ends_with('\n') ? std::string_view(out).substr(0, out.size() - 1) : std::string_view(out));
  if (engine::Text* text = _consoleText.Get()) text->SetText(out);
}

// [SECTION] Running a line and the history

bool DevConsole::AddCommandsToConsole(const std::string& name, std::unique_ptr<ConsoleCommand> command) {
  // The first command of a word stays; a refused one is destroyed together with the parameter that
  // owns it.
  if (!command || FindCommand(name)) return false;
  Commands().emplace_back(name, std::move(command));
  return true;
}

std::vector<std::string> DevConsole::SplitWords(std::string_view line) {
  // Starts with one empty word, so the result is never empty and words[0] can be read without a
  // check. Runs of white space are not merged: "help  clear" with two spaces gives "help", "" and
  // "clear".
  std::vector<std::string> words(1);
  for (uint32_t cp : engine::DecodeUtf8(line)) {
    if (IsWhiteSpace(cp)) words.emplace_back();
    else engine::AppendUtf8(words.back(), cp);
  }
  return words;
}

void DevConsole::ParseInput(const std::string& input) {
  const std::vector<std::string> words = SplitWords(input);
  // A line of spaces alone splits into empty words and is reported without a lookup. A leading
  // space makes the first word empty, so " help" is not recognized either.
  const bool blank = std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.empty(); });
  if (blank) {
    AddMessageToConsole(CommandNotRecognized);
  } else if (ConsoleCommand* command = FindCommand(words[0])) {
    command->RunCommand(words);
  } else {
    AddMessageToConsole(CommandNotRecognized);
  }
  // Stops a scroll that is still waiting, so several quick lines end in one scroll after the last
  // of them.
  if (m_scrollRoutine.Running()) m_scrollRoutine.Stop();
  m_scrollRoutine = StartRoutine(ScrollToBottom(this));
}

engine::Routine DevConsole::ScrollToBottom(engine::Ref<DevConsole> self) {
  co_await engine::Seconds(0.1f);
  // The console may have been destroyed during the wait, so it is resolved from the reference only
  // now.
  DevConsole* console = self.Get();
  engine::ScrollRect* scroll = console ? console->_scrollRect.Get() : nullptr;
  if (!scroll) co_return;
  // The layout is rebuilt first, so that the scroll position applies to a content height that
  // includes the new lines.
  if (auto* rt = scroll->GetComponent<engine::RectTransform>()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  scroll->SetNormalizedPosition(engine::Vector2(0, 0));
}

void DevConsole::StoreCommandInTheClipboard(const std::string& command) {
  if (_clipboardIndexer < 0 || size_t(_clipboardIndexer) >= _clipboard.size()) return;
  _clipboard[size_t(_clipboardIndexer)] = command;
  // Filling the last slot wipes the history at once, so the indexer always stays below the slot
  // count and HistoryDown finds an empty slot at it. With 3 slots, the third line clears all three
  // and the next one goes to slot 0; at most two lines can be recalled.
  if (size_t(_clipboardIndexer) + 1 == _clipboard.size()) {
    std::fill(_clipboard.begin(), _clipboard.end(), std::string());
    _clipboardIndexer = _clipboardCursor = 0;
    AddMessageToConsole(ClipboardCleared);
    return;
  }
  // Moves the cursor along with the indexer, so the next Up begins at the line just entered,
  // wherever browsing had stopped.
  _clipboardCursor = ++_clipboardIndexer;
}

REGISTER_COMPONENT(DevConsole);

}  // namespace quom
