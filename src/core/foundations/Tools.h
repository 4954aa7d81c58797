#pragma once
// Small stateless helpers every subsystem calls, plus two eased blends.
//
// [SECTION] Tools::EaseBlend      a float eased toward a target as time is added
// [SECTION] Tools                 ratios, easing, bearings, geometry, text, hierarchy, textures
// [SECTION] TransformBlend        eases a transform from a start pose to a target pose
// [SECTION] Templates and engine-module helpers (inline: only their callers link physics/render)
//
// Angles are degrees; yaw is about y; the horizontal plane is x/z with z forward, x right.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/render/Particles.h"
#include "engine/render/image/Texture2D.h"

namespace quom {

class Tools {
public:
  // [SECTION] Tools::EaseBlend
  class EaseBlend {
  public:
    float old      = 0;  // value the current transition started from
    float target   = 0;
    float curr     = 0;
    float timer    = 0;  // seconds into the transition
    float duration = 1;  // seconds, >= 0.0001 once a blend started

    // Jumps to _target at once (timer and duration untouched).
    void reset(float _target);
    // Starts a transition from the current value; the value moves from the next Update on.
    void StartBlend(float _target, float _duration);
    // Frame time or physics-step time, whichever step the caller runs in.
    void Update(float timeDelta);

    float value() const { return curr; }
    // True once the transition is complete. The last step lands on the target exactly,
    // so this also holds for pairs where old + (target - old) * 1 rounds past it.
    bool  finished() const { return curr == target; }
    float getTarget() const { return target; }
    float getDuration() const { return duration; }
  };

  // In/out record of LoadFileTexture.
  struct FileTextureRequest {
    // In
    std::string                        filename;         // the image file's path
    std::optional<std::vector<engine::Vector2Int>> targetSizes;  // allowed (width, height)
    std::optional<std::string>         targetSizeError;  // error text for a size outside them
    // Out
    std::shared_ptr<engine::Texture2D> result;           // none on every failure
    std::optional<std::string>         error;            // set by the size check only
    int32_t                            targetSizeIndex = -1;  // matched allowed size, -1 none
  };

  // [SECTION] Ratios and easing
  // (test - lo) / (hi - lo) clamped to 0..1, measured from the smaller bound. For lo == hi a
  // step: 0 below the bound, 1 at or above it.
  static float GetClampedRatio(float lo, float hi, float test);
  static float RemapClamped(float low, float high, float lowOut, float highOut, float val);
  // A value a hair below a whole number counts as that number (2.995 -> 3).
  static int32_t SafeFloorToInt(float f);
  static float EaseInQuad(float t);
  static float EaseOutQuad(float t);
  static float EaseInOutQuad(float t);
  static float EaseInOutCubic(float t);

  // [SECTION] Bearings and angles
  // +1 when p lies in front of reference (local z > 0), else -1.
  static int   GetSide(const engine::Vector3& p, const engine::Transform* reference);
  static float FlatXZVectorToDegrees(const engine::Vector3& vec);
  // Heading to point relative to source's yaw in (-180, 180]; positive to the right.
  static float Bearing(const engine::Transform* source, const engine::Vector3& point);
  // Elevation of toSource seen from source's local frame; 0 straight above/below.
  static float Pitch(const engine::Transform* source, const engine::Transform* toSource);
  static engine::Vector3 FlatForward(const engine::Vector3& forward);

  // [SECTION] Geometry
  static engine::Vector3 ClampWithinSphere(const engine::Vector3& point, const engine::Vector3& center, float radius);
  static float PointToSegmentDistance(const engine::Vector3& lineA, const engine::Vector3& lineB,
                                      const engine::Vector3& point);
  // Squared distance to the line when lineDir is a unit vector.
  static float SqDistanceToLine(const engine::Vector3& linePoint, const engine::Vector3& lineDir,
                                const engine::Vector3& point);
  // 0 at lineA, 1 at lineB, unclamped; 0 for a zero-length segment.
  static float PointOnRayRatio(const engine::Vector3& lineA, const engine::Vector3& lineB,
                               const engine::Vector3& point);
  // Perceptual distance of two 8-bit colours (integer "red mean" weighting).
  static float ColorDistance(const engine::Color32& c1, const engine::Color32& c2);

  // [SECTION] Text and bytes
  static std::vector<uint8_t> UTF8ToByteArray(std::string_view input);
  // count bytes from index decoded as UTF-8; broken sequences become U+FFFD. A range outside
  // the input is logged and gives "".
  static std::string UTF8ByteArrayToString(const std::vector<uint8_t>& input, int32_t index, int32_t count);
  static std::string ByteArrayToUTF8(const std::vector<uint8_t>& input, int32_t index, int32_t count);
  // Bytes of a Base64 text (white space skipped). Text that is not Base64 is logged and gives {}.
  static std::vector<uint8_t> StringToBase64ByteArray(std::string_view input);
  static std::string Base64ByteArrayToString(const std::vector<uint8_t>& input, int32_t index, int32_t count);

  template <class T>
  static std::vector<T> CombineArrays(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  // [SECTION] Hierarchy and components
  // Depth first, parent before children: the first transform named exactly target.
  static engine::Transform* SearchTransformFamily(engine::Transform* branch, std::string_view target);

  // Nearest first from branch up through its parents; on one object its first T.
  template <class T>
  static T* SearchTransformAncestors(engine::Transform* branch) {
    for (engine::Transform* t = branch; t; t = t->parent())
      if (T* c = t->gameObject()->template GetComponent<T>()) return c;
    return nullptr;
  }

  // Among the live entries of a list of characters (T* or Ref<T>), the one whose floor
  // position is nearest to target; the first of equals wins. nullptr for none.
  template <class T, class List>
  static T* NearestCharacter(const List* list, const engine::Vector3& target) {
    if (!list) return nullptr;
    T*    best     = nullptr;
    float bestDist = 0;
    for (const auto& entry : *list) {
      T* c = AsPointer<T>(entry);
      if (!engine::IsAlive(c)) continue;
      const float d = (c->floorPos() - target).sqrMagnitude();
      if (!best || d < bestDist) {
        best     = c;
        bestDist = d;
      }
    }
    return best;
  }

  template <class T>
  static T* EnsureComponent(engine::GameObject* parent) {
    if (!parent) return nullptr;
    if (T* c = parent->GetComponent<T>()) return c;
    return parent->AddComponent<T>();
  }

  // A component of original's exact kind on destination, its content fields copied; nullptr
  // when the copy is not a T.
  template <class T>
  static T* DuplicateComponent(const engine::Component* original, engine::GameObject* destination) {
    if (!original || !destination) return nullptr;
    engine::Component* copy = engine::DuplicateComponent(original, destination);
    return dynamic_cast<T*>(copy);
  }

  // [SECTION] Physics helpers (inline below)
  // Box around the colliders on obj itself (not its children), padded on every axis.
  static engine::Bounds CalculateCenterAndBoundingHeight(engine::GameObject* obj, float padding);
  // The first collider overlapping the sphere (in query order) with a T on it or above.
  template <class T>
  static T* FindClosestToSphere(const engine::Vector3& point, float radius, int mask,
                                engine::QueryTriggerInteraction queryTrigger) {
    for (engine::Collider* c : engine::Physics::OverlapSphere(point, radius, mask, queryTrigger))
      if (T* found = SearchTransformAncestors<T>(c->transform())) return found;
    return nullptr;
  }

  // [SECTION] Debug drawing (inline below), shown 4 s
  static void DrawCross(const engine::Vector3& pos, const engine::Color& color, float radius);
  static void DrawArrow(const engine::Vector3& a, const engine::Vector3& b, float shrinkPercent);
  static void GizmoArrow(const engine::Vector3& a, const engine::Vector3& b, float shrinkPercent);
  // The five strokes of an arrow from a to b with both ends pulled in by shrinkPercent / 2:
  // shaft, then the two head strokes (pairs of from, to).
  static std::vector<engine::Vector3> ArrowLines(const engine::Vector3& a, const engine::Vector3& b,
                                                 float shrinkPercent);

  // [SECTION] File textures
  // Loads an image file into request->result over one or more frames; the caller waits on the
  // routine and then reads the request. Never raises; failures are logged.
  static engine::Routine LoadFileTexture(std::shared_ptr<FileTextureRequest> request);
  // The largest file LoadFileTexture reads (bytes).
  static constexpr size_t kMaxTextureFileBytes = size_t(64) << 20;

private:
  template <class T, class E>
  static T* AsPointer(const E& entry) {
    if constexpr (std::is_pointer_v<E>) return entry;
    else return entry.Get();
  }
};

// [SECTION] TransformBlend

class TransformBlend {
public:
  bool                          cacheTransform = false;  // start pose taken once, at SetTarget
  bool                          localPosBlend  = false;  // position in the parent's space
  bool                          localRotBlend  = false;  // rotation in the parent's space
  engine::Ref<engine::Transform> target;
  engine::Vector3               startPos;
  engine::Quaternion            startRot = engine::Quaternion::identity();
  Tools::EaseBlend              blend;

  void SetTarget(bool _cacheTransform, engine::Transform* _target, bool _localPosBlend, bool _localRotBlend,
                 float start, float end, float duration);
  // One step per frame while the blend runs; the caller watches blend.finished().
  void Blend(const engine::Vector3& pos, const engine::Quaternion& rot);

  // One step from the transform's current pose toward (pos, rot) by the fraction blend.
  static void LocalBlend(engine::Transform* target, const engine::Vector3& pos, const engine::Quaternion& rot,
                         float blend);
  static void WorldBlend(engine::Transform* target, const engine::Vector3& pos, const engine::Quaternion& rot,
                         float blend);
};

// [SECTION] Inline engine-module helpers

inline engine::Bounds Tools::CalculateCenterAndBoundingHeight(engine::GameObject* obj, float padding) {
  if (!engine::IsAlive(obj)) {
    engine::LogError("Tools::CalculateCenterAndBoundingHeight: no object");
    return {};
  }
  bool           any = false;
  engine::Bounds box;
  for (engine::Collider* c : obj->GetComponents<engine::Collider>()) {
    if (!any) box = c->bounds();
    else box.Encapsulate(c->bounds());
    any = true;
  }
  if (!any) {
    engine::LogError("Tools::CalculateCenterAndBoundingHeight: " + obj->name() + " has no collider");
    return {};
  }
  const engine::Vector3 pad(padding, padding, padding);
  box.SetMinMax(box.min() - pad, box.max() + pad);
  return box;
}

inline void Tools::DrawCross(const engine::Vector3& pos, const engine::Color& color, float radius) {
  const engine::Vector3 axes[3] = {engine::Vector3::right(), engine::Vector3::up(), engine::Vector3::forward()};
  for (const engine::Vector3& axis : axes)
    engine::Debug::DrawLine(pos - axis * radius, pos + axis * radius, color, 4.0f);
}

inline void Tools::DrawArrow(const engine::Vector3& a, const engine::Vector3& b, float shrinkPercent) {
  const std::vector<engine::Vector3> lines = ArrowLines(a, b, shrinkPercent);
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    engine::Debug::DrawLine(lines[i], lines[i + 1], engine::Color::green(), 4.0f);
}

// No editor here: the gizmo form is the same arrow for a single frame.
inline void Tools::GizmoArrow(const engine::Vector3& a, const engine::Vector3& b, float shrinkPercent) {
  const std::vector<engine::Vector3> lines = ArrowLines(a, b, shrinkPercent);
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    engine::Debug::DrawLine(lines[i], lines[i + 1], engine::Color::green(), 0.0f);
}

}  // namespace quom
