/*
 * Converts host answers to plain values, formats call arguments as text, and carries work from any
 * thread to the thread that pumps. RunOnUiThread and SendMessage append to two queues under one
 * mutex; Pump takes each queue out whole and works through it unlocked, runnables before messages.
 * The current host sits in a single static slot, which holds a host whose calls all fail until
 * Install puts in another. Install also adds a system to the current world that pumps whichever
 * host is in the slot at the start of each frame.
 */
#include "engine/platform/PhoneHost.h"

#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

// [SECTION] Answers and arguments

bool HostAnswer::AsBool() const {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (auto* i = std::get_if<int32_t>(&value)) return *i > 0;
  return false;
}

int32_t HostAnswer::AsInt() const {
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  return 0;
}

std::string HostAnswer::AsString() const {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

// Quotes inside a string argument are not escaped, so the result is for reading and can't be
// parsed back reliably.
std::string DescribeHostArgs(const std::vector<HostArg>& args) {
  if (args.empty()) return {};
  std::string out = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            out += "\"" + v + "\"";
          } else if constexpr (std::is_same_v<T, float>) {
            char buf[32];
            // %g keeps the text short, giving 0.5 where std::to_string would give 0.500000. It
            // prints at most six significant digits, so 32 characters are ample.
            std::snprintf(buf, sizeof(buf), "%g", double(v));
            out += buf;
          } else {
            out += std::to_string(v);
          }
        },
        args[i]);
  }
  return out + ")";
}

// [SECTION] The missing host

namespace {

// Off the phone: no activity to call, so every call fails the way a missing class does.
class MissingPhoneHost final : public PhoneHost {
public:
  HostAnswer Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>&) override {
    return HostAnswer::Fail(std::string("no host activity: cannot call the ") +
                            (kind == HostCallKind::CLASS ? "class" : "activity") + " method \"" + std::string(method) +
                            "\" (not running inside the phone host)");
  }
};

// A static inside the function is built on first use, so the slot is ready even when another
// file's static initializer asks for the host.
std::shared_ptr<PhoneHost>& Slot() {
  static std::shared_ptr<PhoneHost> host = std::make_shared<MissingPhoneHost>();
  return host;
}
bool g_installed = false;

// Gives the host its turn at the start of every frame.
class PhoneHostPump final : public WorldSystem {
public:
  // Looks the host up every frame, so a host installed later is pumped without another system.
  void Input() override { PhoneHost::Current().Pump(); }
};

}  // namespace

// [SECTION] Threads and messages

void PhoneHost::RunOnUiThread(std::function<void()> runnable) {
  if (!runnable) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_uiQueue.push_back(std::move(runnable));
}

void PhoneHost::SendMessage(std::string objectName, std::string method, std::string argument) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

size_t PhoneHost::pendingMessages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages.size();
}

void PhoneHost::Pump() {
  RunUiThreadQueue();
  DeliverMessages();
}

void PhoneHost::RunUiThreadQueue() {
  std::vector<std::function<void()>> queue;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping under the lock and running outside it lets a runnable call RunOnUiThread without
    // locking the mutex twice. Whatever it posts waits for the next pump, so a runnable that
    // reposts itself can't keep this loop going forever.
    queue.swap(m_uiQueue);
  }
  for (auto& run : queue) run();
}

void PhoneHost::DeliverMessages() {
  std::vector<Message> messages;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    messages.swap(m_messages);
  }
  for (const Message& m : messages) {
    // Without a world or a matching object the message is logged and dropped, not kept for a later
    // frame.
    GameObject* target = World::Current() ? GameObject::Find(m.objectName) : nullptr;
    // The receivers are gathered before the first call, so a component added by one of them does
    // not get this message.
    std::vector<Ref<Component>> receivers;
    if (target)
      for (Component* c : target->GetComponents<Component>())
        if (ComponentCast<HostMessageReceiver>(c)) receivers.push_back(c);
    if (receivers.empty()) {
      LogError("[PhoneHost] message " + m.method + " for \"" + m.objectName + "\": no such object takes messages");
      continue;
    }
    // A receiver may destroy the others; each is checked again before its turn.
    for (const Ref<Component>& r : receivers)
      if (Component* c = r.Get()) ComponentCast<HostMessageReceiver>(c)->OnHostMessage(m.method, m.argument);
  }
}

// [SECTION] The host of this run

PhoneHost& PhoneHost::Current() { return *Slot(); }
std::shared_ptr<PhoneHost> PhoneHost::CurrentShared() { return Slot(); }
bool PhoneHost::installed() { return g_installed; }

void PhoneHost::Install(std::shared_ptr<PhoneHost> host) {
  // Must come before the move below, which leaves host empty.
  g_installed = bool(host);
  Slot()      = host ? std::move(host) : std::make_shared<MissingPhoneHost>();
  // Only the world current at this moment gets the pump. The queues belong to the host object, so
  // work still waiting in the previous host does not pass to the new one.
  if (g_installed && World::Current()) World::Current()->GetOrCreateSystem<PhoneHostPump>();
}

void PhoneHost::Reset() { Install(nullptr); }

// [SECTION] Analytics

void Analytics::Start(const std::string& appKey, const std::string& channel) {
  s_started = true;
  Log("[Analytics] started: app key " + appKey + ", channel " + channel);
}

}  // namespace engine
