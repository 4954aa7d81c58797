/*
 * Turns the sides of a box collider, filtered by sideMask, into world-space segments around it.
 * One method makes ground-probing search lines for the navigation search, the other picks the side
 * nearest a point. Both build corners in the box's local space before transforming them, and both
 * shorten a side about its middle by shrinkPercent; offset moves only the search lines.
 */
#include "behaviours/navigation/NavSearchSquare.h"

#include <algorithm>
#include <limits>

#include "core/foundations/Tools.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(NavSearchSquare);

namespace {
constexpr int   kLineSteps    = 4;     // 5 probes per side
constexpr float kAboveBottom  = 0.05f; // lines run just above the box's bottom
constexpr float kBelowReach   = 0.2f;  // and probe this far below it
constexpr Vector3 kUp{0, 1, 0};
}  // namespace

void NavSearchSquare::Fields(engine::FieldVisitor& v) {
  v.Visit("targetBounds", targetBounds);
  v.Visit("sideMask", sideMask);
  v.Visit("offset", offset);
  v.Visit("shrinkPercent", shrinkPercent);
  // Above 1 the remaining length would turn negative and reverse a side; at 1 it shrinks to its
  // midpoint.
  if (v.reading()) shrinkPercent = std::clamp(shrinkPercent, 0.0f, 1.0f);
}

std::vector<std::shared_ptr<LocomotionBehaviors::NavSearchLine>> NavSearchSquare::CreateSquareNavSearchLines(bool) const {
  std::vector<std::shared_ptr<LocomotionBehaviors::NavSearchLine>> lines;
  const engine::BoxCollider* box = targetBounds.Get();
  if (!box) {
    engine::LogError("[Locomotion] " + gameObject()->name() + ": NavSearchSquare has no targetBounds");
    return lines;
  }
  const Vector3 c = box->center(), s = box->size();
  const float   y = c.y - s.y / 2 + kAboveBottom;
  const float   minX = c.x - s.x / 2, maxX = c.x + s.x / 2, minZ = c.z - s.z / 2, maxZ = c.z + s.z / 2;
  const engine::Transform* t = transform();
  auto add = [&](int side, const Vector3& from, const Vector3& to) {
    if (!(sideMask & side)) return;
    lines.push_back(std::make_shared<LocomotionBehaviors::NavSearchLine>(t->TransformPoint(from), t->TransformPoint(to),
                                                                         s.y + kBelowReach, kLineSteps, shrinkPercent));
  };
  // The order of the ends matters: a line's direction is the cross product of its reversed run
  // with up, so these orders make it point back toward the box. Swapping two ends would turn it
  // away.
  add(POS_X, Vector3(maxX + offset, y, maxZ), Vector3(maxX + offset, y, minZ));
  add(NEG_X, Vector3(minX - offset, y, minZ), Vector3(minX - offset, y, maxZ));
  add(POS_Z, Vector3(minX, y, maxZ + offset), Vector3(maxX, y, maxZ + offset));
  add(NEG_Z, Vector3(maxX, y, minZ - offset), Vector3(minX, y, minZ - offset));
  return lines;
}

NavSearchSquare::NearestEdge NavSearchSquare::GetNearestXZEdge(const Vector3& from) const {
  NearestEdge nearest;
  nearest.distance = std::numeric_limits<float>::infinity();
  const engine::BoxCollider* box = targetBounds.Get();
  // Without a box the distance stays infinite, so a caller comparing distances never prefers this
  // result.
  if (!box) return nearest;
  const Vector3 c = box->center(), s = box->size();
  // Edges lie along the top of the box, unlike the search lines, which run near its bottom.
  const float   y = c.y + s.y / 2;
  const float   minX = c.x - s.x / 2, maxX = c.x + s.x / 2, minZ = c.z - s.z / 2, maxZ = c.z + s.z / 2;
  const engine::Transform* t = transform();
  float best = std::numeric_limits<float>::infinity();
  auto edge = [&](int side, float ax, float az, float bx, float bz) {
    if (!(sideMask & side)) return;
    const Vector3 a = t->TransformPoint(Vector3(ax, y, az)), b = t->TransformPoint(Vector3(bx, y, bz));
    const Vector3 d = (b - a).normalized();
    const float   sq = Tools::SqDistanceToLine(a, d, from);
    // Sides compete at full length, before shrinking. On a tie the earlier side stays.
    if (!(sq < best)) return;
    best = sq;
    const Vector3 m = (a + b) * 0.5f;
    // Each half is scaled, so shrinkPercent is the share of the whole side removed: a 2 m side at
    // 0.5 keeps 0.5 m either way from m, 1 m in all.
    nearest.edgeA      = m + (a - m) * (1 - shrinkPercent);
    nearest.edgeB      = m + (b - m) * (1 - shrinkPercent);
    nearest.edgeNormal = Vector3::Cross(kUp, d);
  };
  edge(POS_X, maxX, maxZ, maxX, minZ);
  edge(NEG_X, minX, minZ, minX, maxZ);
  edge(POS_Z, maxX, maxZ, minX, maxZ);
  edge(NEG_Z, minX, minZ, maxX, minZ);
  // With no side enabled in sideMask, best is still infinite and so is its root.
  nearest.distance = std::sqrt(best);
  return nearest;
}

}  // namespace quom
