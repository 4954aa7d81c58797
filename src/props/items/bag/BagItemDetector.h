#pragma once
// At the bag's opening: while the bag is held, shows whether the held item next to it can go in.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Collider;
class MeshRenderer;
class Texture2D;
}  // namespace engine

namespace quom {

class Bag;

class BagItemDetector : public engine::Component {
public:
  static constexpr float kRadius   = 0.17f;  // metres around the detector
  static constexpr float kInterval = 0.25f;  // seconds of game time between queries

  // [Content]
  engine::Ref<engine::MeshRenderer> validStoreItemIndicator;  // the indicator quad
  engine::Ref<Bag>                  sourceBag;
  std::string                       m_validIcon, m_invalidIcon;  // textures (content paths)

  // [Run time]
  double lastDetectTime = -1e9;  // game time of the last query

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override { HideIndicator(); }  // shown only while the bag is held
  void UpdateDetectItem();
  void HideIndicator();
  bool indicatorShown() const;
  // The picture the indicator shows now: true valid, false invalid.
  bool showsValid() const { return m_showsValid; }

private:
  void Show(bool valid);
  std::shared_ptr<engine::Texture2D> m_valid, m_invalid;
  bool m_showsValid = false;
};

}  // namespace quom
