#pragma once
// A world with the phone bridge: off the phone, or on it with the scripted host that records
// every call and answers from its table.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/SpawnSupport.h"
#include "core/director/ProcessState.h"
#include "engine/app/Platform.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/platform/ScriptedPhoneHost.h"
#include "mobile/BrenkSdk.h"

namespace quom::test {

class BridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
  }

  // The phone with a host that reports ads on, the channel and a service id.
  engine::ScriptedPhoneHost& Phone(const char* channel = "FARROW", const char* id = "quom-test") {
    engine::AppPlatform::SetPlatform(engine::RuntimePlatform::ANDROID);
    host = std::make_shared<engine::ScriptedPhoneHost>();
    host->Answer("isNoAds", engine::HostAnswer::Of(false));
    host->Answer("getSdkType", engine::HostAnswer::Of(std::string(channel)));
    if (id) host->Answer("getServiceId", engine::HostAnswer::Of(std::string(id)));
    else host->Fail("getServiceId");
    engine::PhoneHost::Install(host);
    return *host;
  }

  // A bridge whose fields the caller may set before its creation hook runs.
  BrenkSdk* Bridge(const std::function<void(BrenkSdk&)>& fill = {}) {
    return Spawn<BrenkSdk>("Bridge", [&](BrenkSdk& b) {
      b.m_serverConnectTimeout = 2;
      b.m_serverReadTimeout    = 0.5f;
      if (fill) fill(b);
    });
  }

  // Frames until the bridge's server status fetch ended (wall clock, at most 10 s).
  bool FinishStatus(BrenkSdk* bridge) {
    for (int i = 0; i < 10000 && bridge->statusRoutine.Running(); ++i) {
      world->StepFrame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !bridge->statusRoutine.Running();
  }

  // The ad clock in the test's hand (ResetProcessState gives the engine's back).
  void UseTestClock() { BrenkSdk::SetClock([this] { return now; }); }
  // The host calls a request makes at that time of the ad clock.
  std::vector<std::string> At(double t, const std::function<void()>& request) {
    now = t;
    host->ClearCalls();
    request();
    return host->Names();
  }

  std::unique_ptr<engine::World>             world;
  std::shared_ptr<engine::ScriptedPhoneHost> host;
  double                                     now = 0;
};

}  // namespace quom::test
