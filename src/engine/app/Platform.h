#pragma once
// Application services: the platform the game runs as. A desktop build runs as LINUX_PLAYER; the
// touch switch runs the window as a phone (ANDROID).

#include <cstdint>

#include "engine/core/Enum.h"

namespace engine {

#define ENGINE_RUNTIME_PLATFORM_LIST(X) X(LINUX_PLAYER, 0) X(ANDROID, 1)
ENGINE_ENUM(RuntimePlatform, int32_t, ENGINE_RUNTIME_PLATFORM_LIST)

class AppPlatform {
public:
  static RuntimePlatform platform() { return s_platform; }
  static void SetPlatform(RuntimePlatform p) { s_platform = p; }
  static void Reset() { s_platform = RuntimePlatform::LINUX_PLAYER; }

private:
  inline static RuntimePlatform s_platform = RuntimePlatform::LINUX_PLAYER;
};

}  // namespace engine
