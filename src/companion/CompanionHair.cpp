/*
 * Configures a head's spring-bone chains from shared constants and per-chain switches, then moves
 * them in and out of the director's registry as a group. SetUp fills in each chain and hangs
 * strand items on the bones below it; SetChainsRegistered later decides whether the chains are
 * listed. Chains whose reference is empty are skipped in both.
 */
#include "companion/CompanionHair.h"

#include "companion/Flexa.h"
#include "companion/FlexaColliderBase.h"
#include "companion/FlexaItem.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/physics/Physics.h"

namespace quom {

REGISTER_COMPONENT(CompanionHair);

void CompanionHair::Chain::Fields(engine::FieldVisitor& v) {
  v.Visit("m_flexa", m_flexa);
  v.Visit("m_gravity", m_gravity);
  v.Visit("m_headCollider", m_headCollider);
  v.Visit("m_backCollider", m_backCollider);
}

void CompanionHair::Fields(engine::FieldVisitor& v) {
  v.Visit("m_chains", m_chains);
  v.Visit("m_headCollider", m_headCollider);
  v.Visit("m_backCollider", m_backCollider);
  v.Visit("m_hairItemSettings", m_hairItemSettings);
}

void CompanionHair::SetUp(Character* owner) {
  // Without settings the chains are still configured, but get no strand items.
  auto settings = ItemSettings::Load(m_hairItemSettings);
  for (Chain& c : m_chains) {
    Flexa* chain = c.m_flexa.Get();
    if (!chain) continue;
    chain->m_Root      = chain->transform();
    chain->m_Radius    = kParticleRadius;
    chain->m_Force     = c.m_gravity ? kHairForce : engine::Vector3::zero();
    chain->m_EndLength = kEndLength;
    // Emptied first so that a repeated set-up does not list the colliders twice. A collider is
    // listed only if the chain asks for it and the head has one.
    chain->m_Colliders.clear();
    if (c.m_headCollider && m_headCollider) chain->m_Colliders.emplace_back(m_headCollider.Get());
    if (c.m_backCollider && m_backCollider) chain->m_Colliders.emplace_back(m_backCollider.Get());
    chain->UpdateParameters();
    if (settings) AttachStrandItems(*chain, owner, settings);
  }
}

void CompanionHair::AttachStrandItems(Flexa& chain, Character* owner, const std::shared_ptr<const ItemSettings>& settings) {
  engine::Transform* bone = chain.transform();
  if (bone->childCount() == 0) {
    engine::LogError("ERROR FlexaItem parents must have at least 1 child transform");
    return;
  }
  // Follows first children only, down to the bone where GetChild(0) gives null; siblings on a side
  // branch get no item. The root itself gets none either.
  for (bone = bone->GetChild(0); bone; bone = bone->GetChild(0)) {
    engine::GameObject* go = bone->gameObject();
    // A bone that already has its item is passed over, which keeps a second set-up from adding
    // another trigger and item.
    if (go->GetComponent<FlexaItem>()) continue;
    go->SetLayer(Instance::bodyPartItemsLayer);
    auto* trigger = go->AddComponent<engine::SphereCollider>();
    trigger->SetRadius(kStrandTrigger);
    trigger->SetIsTrigger(true);
    if (auto* item = Item::AddAndAwakeItemComponent<FlexaItem>(go, settings, owner)) item->InitializeFlexaItem(&chain);
  }
}

void CompanionHair::SetChainsRegistered(bool near) {
  // Acts only on a change, so adds and removes stay paired and OnDisable on chains already out
  // does nothing.
  if (near == m_registered) return;
  m_registered = near;
  auto& registry = GameDirector::flexas();
  for (Chain& c : m_chains) {
    Flexa* chain = c.m_flexa.Get();
    if (!chain) continue;
    if (near) {
      // Reset before joining, so the chain does not enter the registry with particles left where
      // the bones were when it last dropped out.
      chain->ResetParticlesPosition();
      registry.Add(engine::Ref<Flexa>(chain));
    } else {
      registry.Remove(engine::Ref<Flexa>(chain));
    }
  }
}

}  // namespace quom
