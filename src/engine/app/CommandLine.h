#pragma once
// Command-line switches. Each switch is declared once, by the file that uses it, as an object at
// namespace scope; `quom --help` lists every declared switch:
//
//   const engine::Flag           kSaveAndQuit("--save-and-quit", "saves the world when the run ends");
//   const engine::Switch<float>  kSlowMotion("--slow-motion", "FACTOR", "plays at this speed", 1.0f);
//
// The file then reads `*kSlowMotion` (the default until given) and `kSlowMotion.given()` once
// the command line is parsed. A check returns an error text for a value it refuses (empty when
// fine); a refused value ends the program with the usage, like an unknown switch.

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace engine {

class SwitchBase {
public:
  SwitchBase(const SwitchBase&)            = delete;
  SwitchBase& operator=(const SwitchBase&) = delete;

  const std::string& name() const { return m_name; }
  bool given() const { return m_given; }

protected:
  struct Binding;  // the parser being built (CommandLine.cpp)

  SwitchBase(std::string name, std::string valueName, std::string help);
  virtual ~SwitchBase();

  std::string m_name, m_valueName, m_help;
  bool        m_given = false;

private:
  friend class CommandLine;
  virtual void Bind(Binding& binding) = 0;     // declares the switch to the parser
  virtual std::string CheckValue() const = 0;  // the check's answer for the parsed value
  virtual void Reset() = 0;                    // back to the default, not given
};

// A switch with a value: T is int, float or std::string.
template <class T>
class Switch final : public SwitchBase {
public:
  using Check = std::function<std::string(const T&)>;
  Switch(std::string name, std::string valueName, std::string help, T fallback = T{}, Check check = {})
      : SwitchBase(std::move(name), std::move(valueName), std::move(help)),
        m_value(fallback), m_fallback(std::move(fallback)), m_check(std::move(check)) {}

  const T& operator*() const { return m_value; }
  const T* operator->() const { return &m_value; }

private:
  void Bind(Binding& binding) override;
  std::string CheckValue() const override { return m_check ? m_check(m_value) : std::string(); }
  void Reset() override {
    m_value = m_fallback;
    m_given = false;
  }

  T     m_value;
  T     m_fallback;
  Check m_check;
};

// A switch that may be given several times: every value is kept, in the order given. The check
// is asked about each value.
class ListSwitch final : public SwitchBase {
public:
  using Check = std::function<std::string(const std::string&)>;
  ListSwitch(std::string name, std::string valueName, std::string help, Check check = {})
      : SwitchBase(std::move(name), std::move(valueName), std::move(help)), m_check(std::move(check)) {}

  const std::vector<std::string>& values() const { return m_values; }

private:
  void Bind(Binding& binding) override;
  std::string CheckValue() const override;
  void Reset() override {
    m_values.clear();
    m_given = false;
  }

  std::vector<std::string> m_values;
  Check                    m_check;
};

// A switch without a value: on when given.
class Flag final : public SwitchBase {
public:
  Flag(std::string name, std::string help) : SwitchBase(std::move(name), "", std::move(help)) {}
  bool operator*() const { return given(); }
  explicit operator bool() const { return given(); }

private:
  void Bind(Binding& binding) override;
  std::string CheckValue() const override { return {}; }
  void Reset() override { m_given = false; }
};

class CommandLine {
public:
  // Parses the arguments (without the program name) into every declared switch. Returns true
  // to run; false when the process should exit with outExitCode: 0 after --help, 2 after an
  // unknown switch, a missing or refused value. outMessage then holds what to print (the help,
  // or the error and the usage).
  static bool Parse(const std::vector<std::string>& arguments, int& outExitCode, std::string& outMessage);

  // The usage text --help prints.
  static std::string Usage();

  // Every declared switch back to its default, not given (tests).
  static void Reset();

private:
  static void Declare(CLI::App& app, SwitchBase::Binding& binding);
};

}  // namespace engine
