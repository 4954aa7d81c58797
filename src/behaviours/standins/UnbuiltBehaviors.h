#pragma once
// Stand-ins for the active behaviours not built yet: following and the social chat
// (this subsystem's later work), the place behaviours of the world, the game and camera
// behaviours. Each sits in its slot with its type, its session record and the
// permissions the real one denies; made current, it says "[Behaviour stand-in] <NAME> is not
// built yet; IDLE" and returns her to idle.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/animation/CompanionAnimations.h"
#include "core/director/QuomSessionAsset.h"
#include "engine/core/Object.h"

namespace quom {
class Mechanism;
}

namespace quom {

// Her animation events whose owners are not built yet (the cattail's hit, the chopsticks'
// fingers, mounting the horse, picking a card): each says once per
// process which stand-in it reached; nothing happens.
struct UnbuiltEventTargets {
  static void Dispatch(Companion& her, CompanionAnimations::AnimationEventName id);
  static void Reset();  // the once-per-process lines may come again
};

class UnbuiltBehavior : public ActiveBehaviors::ActiveTask {
public:
  UnbuiltBehavior(Companion& self, Behavior type, std::unique_ptr<SerializedTaskData> session = nullptr,
                  std::initializer_list<Permission> denied = {});
  bool RequestPermission(Permission permission) override;
  void OnActivate() override;

private:
  uint32_t m_denied = 0;  // one bit per Permission value
};

// [SECTION] World and town

class CattailBehavior : public UnbuiltBehavior {
public:
  explicit CattailBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::CATTAIL) {}
};
// Riding, nobody takes her hands.
class HorsebackBehavior : public UnbuiltBehavior {
public:
  struct HorseSession : SerializedTaskData {
    engine::Ref<QuomSessionAsset> horseAsset;
    const std::vector<Property>& savedProperties() const override;
  };
  explicit HorsebackBehavior(Companion& self)
      : UnbuiltBehavior(self, Behavior::HORSEBACK, std::make_unique<HorseSession>(),
                        {Permission::BEGIN_RIGHT_HANDHOLD, Permission::BEGIN_LEFT_HANDHOLD}) {}
  bool isOnHorse = false;  // she never rides here
  // Riding along behind the player: declined (logged), as no horse exists yet.
  bool AttemptRideHorsePassenger(Mechanism* horse);
};
class ChickenChaseBehavior : public UnbuiltBehavior {
public:
  explicit ChickenChaseBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::CHICKEN_CHASE) {}
};
class MerchantBehavior : public UnbuiltBehavior {
public:
  struct MerchantSession : SerializedTaskData {
    engine::Ref<QuomSessionAsset> merchantSpotAsset;
    const std::vector<Property>& savedProperties() const override;
  };
  explicit MerchantBehavior(Companion& self)
      : UnbuiltBehavior(self, Behavior::MERCHANT, std::make_unique<MerchantSession>()) {}
};
class WaypointFollowBehavior : public UnbuiltBehavior {
public:
  explicit WaypointFollowBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::WAYPOINT_FOLLOW) {}
};
class OnsenClerkBehavior : public UnbuiltBehavior {
public:
  struct OnsenClerkSession : SerializedTaskData {
    engine::Ref<QuomSessionAsset> onsenReceptionAsset;
    const std::vector<Property>& savedProperties() const override;
  };
  explicit OnsenClerkBehavior(Companion& self)
      : UnbuiltBehavior(self, Behavior::ONSEN_CLERK, std::make_unique<OnsenClerkSession>()) {}
};
class OnsenSwimming : public UnbuiltBehavior {
public:
  struct OnsenSwimmingSession : SerializedTaskData {
    engine::Ref<QuomSessionAsset> activePoolAsset, activeTowelAsset, activeBasketAsset;
    const std::vector<Property>& savedProperties() const override;
  };
  explicit OnsenSwimming(Companion& self)
      : UnbuiltBehavior(self, Behavior::ONSEN_SWIMMING, std::make_unique<OnsenSwimmingSession>()) {}
};

// [SECTION] Games and the camera

class CameraPoseBehavior : public UnbuiltBehavior {
public:
  explicit CameraPoseBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::CAMERA_POSE) {}
};
class CameraUseBehavior : public UnbuiltBehavior {
public:
  explicit CameraUseBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::CAMERA_USE) {}
};
class ChopsticksBehavior : public UnbuiltBehavior {
public:
  explicit ChopsticksBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::CHOPSTICKS) {}
};
class PokerBehavior : public UnbuiltBehavior {
public:
  explicit PokerBehavior(Companion& self) : UnbuiltBehavior(self, Behavior::POKER) {}
};

}  // namespace quom
