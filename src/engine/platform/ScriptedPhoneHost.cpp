/*
 * Records what is asked of the host and replies from answers set beforehand, so a test scripts
 * first, runs the game, then reads the records. A call is recorded before its answer is looked up,
 * so calls scripted to fail are listed too. Button presses reach the listener directly from Press,
 * without passing through the UI queue.
 */
#include "engine/platform/ScriptedPhoneHost.h"

#include <algorithm>

namespace engine {

std::vector<std::string> ScriptedPhoneHost::Names() const {
  std::vector<std::string> out;
  for (const CallRecord& c : calls) out.push_back(c.method);
  return out;
}

size_t ScriptedPhoneHost::Count(const std::string& method) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const CallRecord& c) { return c.method == method; }));
}

// The dialog number is its place in the order shown, starting at 0. Any button other than the
// positive one selects the negative listener, and a missing listener gives false.
bool ScriptedPhoneHost::Press(size_t dialog, int which) {
  if (dialog >= dialogs.size()) return false;
  const AlertDialogSpec& d = dialogs[dialog];
  const auto& listener = which == kDialogButtonPositive ? d.positive : d.negative;
  if (!listener) return false;
  listener->onClick(int(dialog), which);
  return true;
}

HostAnswer ScriptedPhoneHost::Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>& args) {
  calls.push_back({kind, std::string(method), args});
  auto it = m_answers.find(std::string(method));
  return it == m_answers.end() ? HostAnswer::Void() : it->second;
}

std::shared_ptr<Vibrator> ScriptedPhoneHost::GetVibratorService(std::string_view name) {
  if (name != kVibratorService) return nullptr;
  return vibrator;
}

bool ScriptedPhoneHost::ShowToast(const std::string& text, int duration) {
  if (toastFails) return false;
  toasts.push_back(text + (duration == kToastLong ? "" : " (short)"));
  return true;
}

bool ScriptedPhoneHost::ShowAlertDialog(const AlertDialogSpec& dialog) {
  dialogs.push_back(dialog);
  return true;
}

void ScriptedPhoneHost::Pump() {
  // Held runnables stay queued until RunUiThread or a pump after the flag is cleared; messages are
  // delivered either way.
  if (!holdUiThread) RunUiThreadQueue();
  DeliverMessages();
}

}  // namespace engine
