/*
 * Pulls a held strand toward the hand by standing in the chain's collider list. BeginGrabbing
 * joins the list and sets the chain's elasticity to 0, RecalculateGrabIndex moves the grab point
 * and the timer on, and Collide turns both into a pull on the particle it is asked about.
 * StopGrabbing undoes the grab. The timer advances only in RecalculateGrabIndex, so without that
 * call the pull stays at zero.
 */
#include "companion/hair/FlexaGrab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaItem.h"
#include "core/items/OccupyState.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(FlexaGrab);

namespace {
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void RemoveCollider(Flexa& chain, const FlexaColliderBase* collider) {
  auto& list = chain.m_Colliders;
  // By identity, so an entry whose collider is already gone goes too.
  const engine::Ref<FlexaColliderBase> self(const_cast<FlexaColliderBase*>(collider));
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.SameAs(self); }), list.end());
}
}  // namespace

void FlexaGrab::ReleaseChain(Flexa* chain) {
  if (!chain) return;
  RemoveCollider(*chain, this);
  // Grabs are counted per chain: the first one took the elasticity away and the last one
  // gives it back, so two hands on one chain leave it as it was before either took hold.
  if (chain->grabCount > 0 && --chain->grabCount == 0) {
    chain->m_Elasticity = chain->elasticityBeforeGrab;
    // The particles carry their own copies of the elasticity, so the chain's value counts only
    // after this.
    chain->UpdateParameters();
  }
}

// A strand still held is let go first, which keeps that chain's grab count right. Without a chain
// targetIndex stays -1 and Collide does nothing.
void FlexaGrab::BeginGrabbing(engine::Transform* hand, FlexaItem* source) {
  grabTransform = hand;
  if (FlexaItem* old = m_targetBoneItem.Get()) ReleaseChain(old->flexa());
  m_targetBoneItem = source;
  targetIndex      = -1;
  pickupTimer      = 0;
  Flexa* chain = source ? source->flexa() : nullptr;
  if (!chain) return;
  chain->m_Colliders.emplace_back(this);
  if (chain->grabCount++ == 0) {
    chain->elasticityBeforeGrab = chain->m_Elasticity;
    chain->m_Elasticity         = 0;
    chain->UpdateParameters();
  }
  cachedElasticity = chain->elasticityBeforeGrab;
  // The grab starts at the last particle and slides from there: with 6 particles it starts at 5,
  // and a hand at segment 3 is reached after about 10 frames.
  targetIndex      = float(chain->GetParticleCount() - 1);
  if (chain->GetParticleCount() > 0) tipAtGrab = chain->GetParticlePosition(chain->GetParticleCount() - 1);
}

void FlexaGrab::StopGrabbing() {
  FlexaItem* item = m_targetBoneItem.Get();
  if (!item) return;
  // How far the hand drew the strand: a developer line, so a pull shows with --verbose.
  if (Flexa* chain = item->flexa(); chain && chain->GetParticleCount() > 0) {
    const float moved = Vector3::Distance(chain->GetParticlePosition(chain->GetParticleCount() - 1), tipAtGrab);
    char line[160];
    std::snprintf(line, sizeof line, " let go after %.2f s, held to particle %.1f: the tip moved %.2f m",
                  pickupTimer, targetIndex, moved);
    engine::LogDebug("[Hair] " + item->gameObject()->name() + line);
  }
  ReleaseChain(item->flexa());
  m_targetBoneItem = nullptr;
  targetIndex      = -1;
  engine::Destroy(this);
}

void FlexaGrab::Collide(int index, Vector3& particlePosition, float) {
  if (targetIndex <= 0) return;
  const engine::Transform* hand = grabTransform.Get();
  if (!hand) return;
  // With targetIndex 3.4, parent indices up to 2 get 1, index 3 gets 0.4 and index 4 gets 0; at
  // 0.1 s the ramp is 0.25, so they move 0.25, 0.1 and 0 of the way to the hand.
  const float e = Clamp01(targetIndex - float(index)) * Clamp01(pickupTimer / kPullRampTime);
  particlePosition += (hand->position() - particlePosition) * e;
}

void FlexaGrab::RecalculateGrabIndex() {
  const engine::Transform* hand = grabTransform.Get();
  FlexaItem* item = m_targetBoneItem.Get();
  if (!hand || !item) return;
  Flexa* chain = item->flexa();
  if (!chain) return;

  const float   old   = targetIndex;
  float         found = -1;
  const int     n     = chain->GetParticleCount();
  const Vector3 h     = hand->position();
  for (int i = 1; i < n; ++i) {
    const Vector3 start = chain->GetParticlePosition(i - 1);
    // Lengths are compared squared, so the slack is added to a square: a last segment of 0.1
    // reaches sqrt(0.05), about 0.22, from its start.
    float seg = (chain->GetParticlePosition(i) - start).sqrMagnitude();
    if (i == n - 1) seg += kLastSegmentSlack;
    if ((h - start).sqrMagnitude() <= seg) {
      found = float(i);
      break;
    }
  }
  // Full on the first frame, half at 0.3 s, none from 0.6 s on.
  const float strength = 1 - pickupTimer / kFreezeTime;
  if (strength > 0) chain->FreezeAllParticles(strength);
  pickupTimer += engine::Time::deltaTime();

  if (found < 0) {
    // Off the strand: after the first moments the hand lets go.
    if (pickupTimer > kLooseAfter)
      if (OccupyState* holder = item->mainOccupyState()) holder->AttemptDrop();
    return;
  }
  if (std::fabs(found - old) > kIndexStep) found = found >= old ? old + kIndexStep : old - kIndexStep;
  targetIndex = found;
}

}  // namespace quom
