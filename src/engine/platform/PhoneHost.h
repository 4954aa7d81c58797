#pragma once
// The phone's host activity as the game sees it: calls of its class and activity methods by
// name with typed arguments (an answer or a failure), runnables posted to its UI thread, the
// phone services it offers (application meta-data, the vibrator, toasts, alert dialogs, the
// process exit), and messages it sends back to a scene object by name and method.
//
// One host serves a run (PhoneHost::Current()). Off the phone there is none: every call fails,
// as calling into a missing activity would. SimulatedPhoneHost plays one on the desktop from a
// profile; ScriptedPhoneHost records and answers for tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// One argument of a host call.
using HostArg = std::variant<int32_t, float, int64_t, std::string>;
std::string DescribeHostArgs(const std::vector<HostArg>& args);  // "(1, 0.5, \"x\")", "" for none

// What a host call gave back: nothing, a bool, an int or a string; or a failure.
struct HostAnswer {
  bool                                                     ok = false;
  std::variant<std::monostate, bool, int32_t, std::string> value;
  std::string                                              failure;  // why it failed (a stack trace on a phone)

  static HostAnswer Void() { return {true, {}, {}}; }
  static HostAnswer Of(bool v) { return {true, v, {}}; }
  static HostAnswer Of(int32_t v) { return {true, v, {}}; }
  static HostAnswer Of(std::string v) { return {true, std::move(v), {}}; }
  static HostAnswer Fail(std::string why) { return {false, {}, std::move(why)}; }

  bool        AsBool() const;    // a bool answer, or an int above 0; false otherwise
  int32_t     AsInt() const;     // an int answer (a bool as 0 or 1); 0 otherwise
  std::string AsString() const;  // a string answer; "" otherwise
};

enum class HostCallKind { CLASS, ACTIVITY };

// A dialog button's listener (the host calls it on its UI thread with the button pressed).
class DialogClickListener {
public:
  virtual ~DialogClickListener() = default;
  virtual void onClick(int dialog, int which) = 0;
};
constexpr int kDialogButtonPositive = -1;
constexpr int kDialogButtonNegative = -2;

// An alert dialog as the host's dialog builder makes it; a button without text is left out.
struct AlertDialogSpec {
  std::string                          title;
  std::string                          positiveText;
  std::shared_ptr<DialogClickListener> positive;
  std::string                          negativeText;
  std::shared_ptr<DialogClickListener> negative;
};

// The vibrator system service.
class Vibrator {
public:
  virtual ~Vibrator() = default;
  virtual bool hasVibrator() = 0;
  virtual void vibrate(int64_t milliseconds) = 0;
  virtual void cancel() = 0;
};
inline constexpr std::string_view kVibratorService = "vibrator";  // Context.VIBRATOR_SERVICE
constexpr int kToastLong = 1;

// A component that takes host messages (the host names its object and the method).
class HostMessageReceiver {
public:
  virtual ~HostMessageReceiver() = default;
  virtual void OnHostMessage(const std::string& method, const std::string& argument) = 0;
};

class PhoneHost {
public:
  virtual ~PhoneHost() = default;

  // [Calls] main thread. A failed call changes nothing on the host's side.
  virtual HostAnswer Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>& args) = 0;
  HostAnswer CallStatic(std::string_view method, const std::vector<HostArg>& args = {}) {
    return Call(HostCallKind::CLASS, method, args);
  }
  HostAnswer CallActivity(std::string_view method, const std::vector<HostArg>& args = {}) {
    return Call(HostCallKind::ACTIVITY, method, args);
  }
  // The host's class and activity handles as a log shows them ("null" without a host).
  virtual std::string ClassHandle() const { return "null"; }
  virtual std::string ActivityHandle() const { return "null"; }

  // [Phone services]
  // The application's meta-data bundle; none when the application info or its bundle is missing.
  virtual std::optional<std::map<std::string, std::string>> ApplicationMetaData() { return std::nullopt; }
  // A system service by name; only the vibrator exists. nullptr when there is none.
  virtual std::shared_ptr<Vibrator> GetVibratorService(std::string_view /*name*/) { return nullptr; }
  // Makes a toast with the text and duration and shows it; false when that failed. UI thread.
  virtual bool ShowToast(const std::string& /*text*/, int /*duration*/) { return false; }
  // Builds the dialog, creates and shows it; false when that failed. UI thread.
  virtual bool ShowAlertDialog(const AlertDialogSpec& /*dialog*/) { return false; }
  // Ends the process with the code.
  virtual void SystemExit(int /*code*/) {}

  // [Threads] Runs the runnable on the host's UI thread (soon, in the host's next pump here).
  void RunOnUiThread(std::function<void()> runnable);
  // Queues a message to the object of that name; any thread. Delivered on the main thread.
  void SendMessage(std::string objectName, std::string method, std::string argument);
  // The host's turn, once a frame on the main thread: its UI-thread runnables, then the messages
  // to the active scene objects of their names.
  virtual void Pump();
  size_t pendingMessages() const;

  // [The host of this run] nullptr installs the missing host. Installing also makes the current
  // world pump the host each frame.
  static PhoneHost&                 Current();
  static std::shared_ptr<PhoneHost> CurrentShared();
  static void                       Install(std::shared_ptr<PhoneHost> host);
  static bool                       installed();  // a host other than the missing one
  static void                       Reset();      // the missing host again

protected:
  void RunUiThreadQueue();
  void DeliverMessages();

private:
  struct Message {
    std::string objectName, method, argument;
  };
  mutable std::mutex                 m_mutex;
  std::vector<std::function<void()>> m_uiQueue;
  std::vector<Message>               m_messages;
};

// Analytics: started with an app key and a channel id. The desktop build only logs
// "[Analytics] started: app key K, channel C".
class Analytics {
public:
  static void Start(const std::string& appKey, const std::string& channel);
  static bool started() { return s_started; }
  static void Reset() { s_started = false; }

private:
  inline static bool s_started = false;
};

}  // namespace engine
