#pragma once
// The hair of a companion's head: its spring-bone chains (a Flexa on each root bone), the head
// and back colliders they list, and the strand items on every bone below each root. The
// companion sets them up at her creation and keeps the chains registered with the director
// only while she is seen up close.

#include <memory>
#include <string>
#include <vector>

#include "core/items/Item.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

class Character;
class Flexa;
class FlexaCollider;

class CompanionHair : public engine::Component {
public:
  static constexpr float kParticleRadius  = 0.015f;
  static constexpr float kEndLength       = 0.5f;
  static constexpr float kStrandTrigger   = 0.03f;  // radius of each strand's trigger sphere
  static inline const engine::Vector3 kHairForce{0, -0.005f, 0};

  // One chain and what it lists; its damping, elasticity and stiffness are the chain's own content.
  struct Chain {
    engine::Ref<Flexa> m_flexa;
    bool m_gravity      = true;  // the downward force, or none
    bool m_headCollider = true;
    bool m_backCollider = true;
    void Fields(engine::FieldVisitor& v);
  };

  // [Content]
  std::vector<Chain>         m_chains;
  engine::Ref<FlexaCollider> m_headCollider;
  engine::Ref<FlexaCollider> m_backCollider;
  std::string                m_hairItemSettings;  // settings of the strand items

  void Fields(engine::FieldVisitor& v) override;

  // Writes the head's values into every chain and adds the strand items, owned by `owner`.
  // Running it again (the load restores her a second time) adds nothing twice.
  void SetUp(Character* owner);
  // Near: every chain is reset onto its bones and joins the director's registry; far: they leave.
  void SetChainsRegistered(bool near);
  bool chainsRegistered() const { return m_registered; }

  // A companion put away (pooled, hidden) takes her chains out of the registry.
  void OnDisable() override { SetChainsRegistered(false); }

private:
  void AttachStrandItems(Flexa& chain, Character* owner, const std::shared_ptr<const Item::ItemSettings>& settings);
  bool m_registered = false;
};

}  // namespace quom
