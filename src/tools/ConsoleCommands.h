#pragma once
// The developer console's commands. Each keeps the five texts help shows, sets them when it is
// created and registers itself under its command word; RunCommand gets the typed line's words,
// the command word first.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {
class Text;
}

namespace quom {

class ConsoleCommand {
public:
  virtual ~ConsoleCommand() = default;

  // [Texts]
  virtual const std::string& Name() const { return m_name; }
  virtual void               SetName(std::string v) { m_name = std::move(v); }
  virtual const std::string& Command() const { return m_command; }
  virtual void               SetCommand(std::string v) { m_command = std::move(v); }
  virtual const std::string& Description() const { return m_description; }
  virtual void               SetDescription(std::string v) { m_description = std::move(v); }
  virtual const std::string& Help() const { return m_help; }
  virtual void               SetHelp(std::string v) { m_help = std::move(v); }
  virtual const std::string& Example() const { return m_example; }
  virtual void               SetExample(std::string v) { m_example = std::move(v); }

  virtual void RunCommand(const std::vector<std::string>& data) = 0;

  // Registers the command under its Command word (the table keeps the first one of a word)
  // and prints Name + " command has been added to the console."; the command kept, or none.
  template <class T>
  static T* AddCommandToConsole(std::unique_ptr<T> command) {
    T* raw = command.get();
    return Register(std::move(command)) ? raw : nullptr;
  }

protected:
  std::string m_name, m_command, m_description, m_help, m_example;

private:
  static bool Register(std::unique_ptr<ConsoleCommand> command);
};

class CommandHelp : public ConsoleCommand {
public:
  CommandHelp();
  static CommandHelp* CreateCommand();
  void RunCommand(const std::vector<std::string>& data) override;
};

class CommandRagdoll : public ConsoleCommand {
public:
  CommandRagdoll();
  static CommandRagdoll* CreateCommand();
  void RunCommand(const std::vector<std::string>& data) override;
  // A muscle weight as typed: a finite decimal number in 0..1, else none.
  static bool ReadMuscleWeight(const std::string& text, float& outWeight);
};

class CommandSetPlayerSpeed : public ConsoleCommand {
public:
  CommandSetPlayerSpeed();
  static CommandSetPlayerSpeed* CreateCommand();
  void RunCommand(const std::vector<std::string>& data) override;
};

class CommandSelectCharacter : public ConsoleCommand {
public:
  // Companions count as near the player when their heads are closer than this (metres).
  static constexpr float kSelectRange = 500;
  CommandSelectCharacter();
  static CommandSelectCharacter* CreateCommand();
  void RunCommand(const std::vector<std::string>& data) override;
};

class CommandClearConsole : public ConsoleCommand {
public:
  engine::Ref<engine::Text> ConsoleTextRef;       // the output
  std::string               ConsoleStartingInfo;  // the output right after start-up
  CommandClearConsole();
  static CommandClearConsole* CreateCommand();
  void RunCommand(const std::vector<std::string>& data) override;
};

}  // namespace quom
