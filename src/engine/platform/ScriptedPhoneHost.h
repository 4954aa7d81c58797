#pragma once
// A phone host for tests: it records every call and answers from a table (a method without an
// entry answers nothing, as a void method does), keeps toasts and dialogs for the test to read
// and press, and lets the test hold the UI thread back.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/PhoneHost.h"

namespace engine {

class ScriptedPhoneHost : public PhoneHost {
public:
  struct CallRecord {
    HostCallKind          kind;
    std::string           method;
    std::vector<HostArg>  args;
  };
  class ScriptedVibrator : public Vibrator {
  public:
    bool                 present = true;
    std::vector<int64_t> vibrations;
    int                  cancels = 0;
    bool hasVibrator() override { return present; }
    void vibrate(int64_t ms) override { vibrations.push_back(ms); }
    void cancel() override { ++cancels; }
  };

  // [Script]
  void Answer(const std::string& method, HostAnswer answer) { m_answers[method] = std::move(answer); }
  void Fail(const std::string& method, const std::string& why = "scripted failure") {
    m_answers[method] = HostAnswer::Fail(why);
  }
  std::optional<std::map<std::string, std::string>> metaData;  // none: no bundle
  std::shared_ptr<ScriptedVibrator>                 vibrator = std::make_shared<ScriptedVibrator>();
  bool toastFails = false;
  bool holdUiThread = false;  // runnables wait until RunUiThread()

  // [What happened]
  std::vector<CallRecord>      calls;
  std::vector<std::string>     toasts;
  std::vector<AlertDialogSpec> dialogs;
  std::vector<int>             exits;
  // The method names called, in order (both kinds).
  std::vector<std::string> Names() const;
  size_t Count(const std::string& method) const;
  void   ClearCalls() { calls.clear(); }
  // Runs the runnables posted to the UI thread now.
  void RunUiThread() { RunUiThreadQueue(); }
  // Presses a button of a shown dialog (kDialogButtonPositive or ...Negative).
  bool Press(size_t dialog, int which);

  HostAnswer Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>& args) override;
  std::string ClassHandle() const override { return "ScriptedHost.class"; }
  std::string ActivityHandle() const override { return "ScriptedHost@test"; }
  std::optional<std::map<std::string, std::string>> ApplicationMetaData() override { return metaData; }
  std::shared_ptr<Vibrator> GetVibratorService(std::string_view name) override;
  bool ShowToast(const std::string& text, int duration) override;
  bool ShowAlertDialog(const AlertDialogSpec& dialog) override;
  void SystemExit(int code) override { exits.push_back(code); }
  void Pump() override;

private:
  std::map<std::string, HostAnswer> m_answers;
};

}  // namespace engine
