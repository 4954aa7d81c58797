/*
 * Fills the switch objects from the command line by means of CLI11. Switches join a shared list as
 * they are constructed and leave it when destroyed. A parse puts them back to their defaults,
 * binds them to a fresh parser, lets it write the values, then notes which were given and runs
 * their checks. The parser lasts for one call, while the values stay in the switches, so they are
 * to be read after a parse that returned true.
 */
#include "engine/app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace engine {

namespace {
// The list is built on first use, so a switch at namespace scope can register whichever file's
// globals are initialised first. It also outlives those switches, whose destructors still reach
// into it.
std::vector<SwitchBase*>& Declared() {
  static std::vector<SwitchBase*> switches;
  return switches;
}

const char* const kDescription =
    "Quom: look after small companions in a house by a canyon.\n"
    "Runs in a window; --headless and --screenshot run without one (tools and tests).";
}  // namespace

// Keeps each switch beside its option so that Parse can ask afterwards whether it was given. It
// refers to the parser and must not outlive it.
struct SwitchBase::Binding {
  CLI::App&                                        app;
  std::vector<std::pair<SwitchBase*, CLI::Option*>> options;
};

SwitchBase::SwitchBase(std::string name, std::string valueName, std::string help)
    : m_name(std::move(name)), m_valueName(std::move(valueName)), m_help(std::move(help)) {
  Declared().push_back(this);
}

SwitchBase::~SwitchBase() {
  auto& d = Declared();
  d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

template <class T>
void Switch<T>::Bind(Binding& binding) {
  // The parser writes straight into m_value, so a switch that is not given keeps the fallback
  // Reset put there.
  CLI::Option* option = binding.app.add_option(name(), m_value, m_help);
  option->type_name(m_valueName);
  // run.sh passes --content itself; the caller's own value comes last and wins.
  option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  binding.options.emplace_back(this, option);
}

void ListSwitch::Bind(Binding& binding) {
  // One value per occurrence: "--objective A B" leaves B a stray argument, as for any switch.
  CLI::Option* option = binding.app.add_option(name(), m_values, m_help);
  option->type_name(m_valueName);
  option->expected(1);
  option->allow_extra_args(false);
  option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  binding.options.emplace_back(this, option);
}

std::string ListSwitch::CheckValue() const {
  if (!m_check) return {};
  for (const std::string& v : m_values)
    if (std::string refused = m_check(v); !refused.empty()) return refused;
  return {};
}

// No variable is bound here: the flag's state is the option's count, which Parse turns into
// m_given.
void Flag::Bind(Binding& binding) {
  // "--headless=no" must not turn it on.
  binding.options.emplace_back(this, binding.app.add_flag(name())->description(m_help)->disable_flag_override());
}

// Bind is defined in this file, so a Switch of a further type needs its own line here to link.
template class Switch<int>;
template class Switch<float>;
template class Switch<std::string>;

// One parser over every declared switch, in name order so the help reads the same each build.
void CommandLine::Declare(CLI::App& app, SwitchBase::Binding& binding) {
  app.get_formatter()->column_width(34);
  std::vector<SwitchBase*> switches = Declared();
  std::sort(switches.begin(), switches.end(), [](const SwitchBase* a, const SwitchBase* b) { return a->name() < b->name(); });
  for (SwitchBase* s : switches) s->Bind(binding);
}

bool CommandLine::Parse(const std::vector<std::string>& arguments, int& outExitCode, std::string& outMessage) {
  Reset();
  CLI::App            app{kDescription, "quom"};
  SwitchBase::Binding binding{app, {}};
  Declare(app, binding);

  std::vector<const char*> argv{"quom"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  outExitCode = 0;
  outMessage.clear();
  // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help would end
  // with code 2.
  try {
    app.parse(int(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    outMessage = app.help();
    return false;
  } catch (const CLI::ParseError& e) {
    outExitCode = 2;
    outMessage  = std::string("quom: ") + e.what() + "\n\n" + app.help();
    return false;
  }
  // Checks run for given switches only, so a default may lie outside its own range: --seconds
  // defaults to -1 although its check starts at 0.
  for (auto& [s, option] : binding.options) {
    s->m_given = option->count() > 0;
    if (!s->m_given) continue;
    const std::string refused = s->CheckValue();
    if (refused.empty()) continue;
    outExitCode = 2;
    outMessage  = "quom: " + s->name() + ": " + refused + "\n\n" + app.help();
    return false;
  }
  return true;
}

std::string CommandLine::Usage() {
  // Declaring only binds the switches; nothing is parsed, so they keep their values.
  CLI::App            app{kDescription, "quom"};
  SwitchBase::Binding binding{app, {}};
  Declare(app, binding);
  return app.help();
}

void CommandLine::Reset() {
  for (SwitchBase* s : Declared()) s->Reset();
}

}  // namespace engine
