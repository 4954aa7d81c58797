#pragma once
// A bar of soap that makes the player's hands soapy: with the keyboard by the holding hand's
// action button, in VR by rubbing both hands together until the rub has built up.

#include "core/items/Item.h"
#include "engine/core/Scene.h"

namespace quom {

class Player;
class PlayerHandState;

class Soap : public Item {
public:
  static constexpr float kRubFull      = 1.5f;   // vrTimeRubbed at which the bubbles come
  static constexpr float kRubRate      = 10;     // per second while rubbing
  static constexpr float kRubFallRate  = 3;      // per second while not
  static constexpr float kMinMove      = 2e-5f;  // squared metres a hand must move in a frame
  static constexpr float kCloseBase    = 0.02f;  // squared metres between the hands, widening
  static constexpr float kClosePerRub  = 0.04f;  // by this times the rub

  // [Content]
  engine::TemplateRef soapGeneratedBubblesTemplate;

  // [Run time]
  engine::Vector3 vrLastOtherHandAbsoluteLocalPos;
  engine::Vector3 vrLastMainHandAbsoluteLocalPos;
  float           vrTimeRubbed = 0;

  void Fields(engine::FieldVisitor& v) override;
  void OnItemLateUpdatePostIK() override;
  void OnPostPickup() override;
  void OnPreDrop() override;

  // The hand's position in the player's local space minus lastPosition, which becomes it.
  static engine::Vector3 CalculateAbsoluteLocalDeltaPos(Player& player, engine::Transform& absoluteTransform,
                                                        engine::Vector3& lastPosition);

  // Whether hands this far apart (squared metres) still count as together; the reach widens
  // with the rub (about 0.141 m without, 0.283 m at its full).
  bool HandsClose(float handsSqDistance) const;
  // One VR frame of the hands together, from their moves in the player's space: the rub builds
  // while they move against each other and falls back otherwise; true when the bubbles are due.
  bool StepRub(const engine::Vector3& freeMove, const engine::Vector3& mainMove, float dt);

private:
  void KeyboardSoaping(Player& player, PlayerHandState& holding, PlayerHandState& free);
  void VRSoaping(Player& player, PlayerHandState& holding, PlayerHandState& free);
  void Lather(PlayerHandState& holding, PlayerHandState& free);
};

}  // namespace quom
