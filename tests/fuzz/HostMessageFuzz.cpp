// Messages the phone host sends the bridge: the method name up to the first line break, the
// argument after it (without one, the bytes are a permission result). A camera request is
// pending each time, so the permission path runs whole.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "core/director/ProcessState.h"
#include "engine/app/Platform.h"
#include "engine/core/Core.h"
#include "engine/platform/ScriptedPhoneHost.h"
#include "mobile/BrenkSdk.h"

QUOM_FUZZ_TARGET(hostmessage) {
  quom::fuzz::Setup();
  quom::ResetProcessState();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  const std::string method   = cut == std::string::npos ? "OnPermissionResult" : text.substr(0, cut);
  const std::string argument = cut == std::string::npos ? text : text.substr(cut + 1);
  {
    engine::World world;
    engine::AppPlatform::SetPlatform(engine::RuntimePlatform::ANDROID);
    auto host = std::make_shared<engine::ScriptedPhoneHost>();
    host->Answer("isNoAds", engine::HostAnswer::Of(false));
    host->Answer("getSdkType", engine::HostAnswer::Of(std::string("BELLOW")));
    host->Answer("requestPermission", engine::HostAnswer::Of(false));
    engine::PhoneHost::Install(host);
    quom::BrenkSdk* bridge = engine::GameObject::Create("BrenkSdk")->AddComponent<quom::BrenkSdk>();
    int calls = 0;
    bridge->RequestPermission(quom::BrenkSdk::Permission::CAMERA, [&] { ++calls; }, [&] { ++calls; });
    host->SendMessage("BrenkSdk", method, argument);
    host->SendMessage("BrenkSdk", method, argument);
    world.StepFrame(0.01f);
    if (calls > 1) __builtin_trap();  // a pending request completes once
  }
  quom::ResetProcessState();
  return 0;
}
