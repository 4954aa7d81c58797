#pragma once
// The real phone bridge in its no-ad period: every ad hook the game calls writes its no-ad line,
// so a test counts the requests in the log.

#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "mobile/BrenkSdk.h"

namespace quom::test {

inline BrenkSdk* SpawnBridgeInNoAdTime() {
  BrenkSdk* sdk = engine::GameObject::Create("BrenkSdk")->AddComponent<BrenkSdk>();
  sdk->noAdTime = 1000000;
  return sdk;
}
inline size_t FullVideoRequests(const engine::LogCapture& log) {
  return log.Count("<color=yellow>In No Ad Time (PlayFullVideo)</color>");
}
inline size_t FullVideoTimeRequests(const engine::LogCapture& log) {
  return log.Count("<color=yellow>In No Ad Time (PlayFullVideoTime)</color>");
}

}  // namespace quom::test
