#pragma once
// The developer console: F1 opens and closes a screen panel (keyboard and touch modes only)
// where a typed line runs one of the registered commands. While it is open the player's
// controls are off and typed keys reach only its input line; Up and Down walk a short history,
// Tab completes a command word. Output is rich text, and every printed line also goes to the
// log as "[DevConsole] " + the line.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Canvas;
class InputField;
class ScrollRect;
class Text;
}  // namespace engine

namespace quom {

class ConsoleCommand;

class DevConsole : public engine::Component {
public:
  // After the event system's frame hook, so an Enter it hands the field is seen here after it.
  static constexpr int kExecutionOrder = 100;

  // [Colours and messages]
  static constexpr std::string_view RequiredColor = "#FA8072";
  static constexpr std::string_view OptionalColor = "#00FF7F";
  static constexpr std::string_view WarningColor  = "#ffcc00";
  static constexpr std::string_view ExecutedColor = "#e600e6";
  static const std::string CommandNotRecognized;
  static const std::string ArgumentNotRecognized;
  static const std::string ExecutedSuccessfully;
  static const std::string ParametersAmount;
  static const std::string TypeNotSupported;
  static const std::string SceneNotFound;
  static const std::string ClipboardCleared;

  // [Class-wide] the live console, and the command table in registration order (made anew
  // when a console becomes the live one).
  inline static engine::Ref<DevConsole> Instance;
  using CommandTable = std::vector<std::pair<std::string, std::unique_ptr<ConsoleCommand>>>;
  static CommandTable& Commands();
  static ConsoleCommand* FindCommand(std::string_view word);  // case-sensitive; none when not there

  // [Content]
  engine::Ref<engine::Canvas>     _consoleCanvas;  // shown while the console is open
  engine::Ref<engine::ScrollRect> _scrollRect;     // scrolls the output
  engine::Ref<engine::Text>       _consoleText;    // the output
  engine::Ref<engine::Text>       _inputText;      // shows the typed line
  engine::Ref<engine::InputField> _consoleInput;   // the line being typed
  int32_t                         _clipboardSize    = 0;  // history slots; 0 turns the history off
  int32_t                         _tabMinCharLength = 3;  // shortest line that Tab completes

  // [Run time]
  std::vector<std::string> _clipboard;          // _clipboardSize slots
  int32_t                  _clipboardIndexer = 0;  // next slot to write
  int32_t                  _clipboardCursor  = 0;  // slot last shown by Up or Down

  void Fields(engine::FieldVisitor& v) override;

  // [Hooks]
  // Becomes the live console when there is none (a negative history size reads as 0).
  void Awake() override;
  // The history slots, the hidden panel, the banner and the five commands.
  void Start() override;
  // F1, and while open Enter, Up, Down and Tab; in VR the console stays hidden.
  void Update() override;
  void OnDisable() override;

  bool isOpen() const;
  // Opens (taking the controls) or closes (giving them back unless the pause menu is open).
  void SetOpen(bool open);

  // Appends msg and a line break to the output, and logs it.
  void AddMessageToConsole(const std::string& msg);
  static void AddStaticMessageToConsole(const std::string& msg);
  // Adds the command under the word unless the word is taken (the first registration wins);
  // false when it was not taken in.
  static bool AddCommandsToConsole(const std::string& name, std::unique_ptr<ConsoleCommand> command);
  // Runs one typed line.
  void ParseInput(const std::string& input);
  // Writes a line to the history; the line that fills it clears it.
  void StoreCommandInTheClipboard(const std::string& command);

  // The output text, and replacing it as a whole (the clear command), logged line by line.
  std::string output() const;
  void SetOutput(const std::string& text);
  // The typed line.
  std::string typedLine() const;
  void SetTypedLine(const std::string& line);

  // The words of a line, split at every white-space character (two in a row give an empty word).
  static std::vector<std::string> SplitWords(std::string_view line);

private:
  void HistoryUp();
  void HistoryDown();
  void ShowClipboardSlot(int32_t slot);
  void CompleteCommandWord();
  void FeedTypedText();
  void ActivateInput();
  static void LogLines(std::string_view text);
  static engine::Routine ScrollToBottom(engine::Ref<DevConsole> self);

  engine::RoutineHandle m_scrollRoutine;
};

}  // namespace quom
