#pragma once
// Animation clips: key-framed local rotations and positions per bone path, blend-shape weight
// curves by shape name, and timed events. Content JSON, loaded by name from
// content/animation/clips/<name>.json and shared by every animator that plays it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/math/Math.h"

namespace engine {

struct BoneCurve {
  std::string             path;  // from the animator's root, "anchor/spine1"; the last part is the bone name
  std::vector<float>      rotationTimes;
  std::vector<Quaternion> rotations;  // local; empty: the clip leaves the rotation at rest
  std::vector<float>      positionTimes;
  std::vector<Vector3>    positions;  // local; empty: the clip leaves the position at rest

  std::string_view boneName() const;
  // Safe for any time, NaN and infinities included; an empty curve reads as rest (identity, zero).
  Quaternion SampleRotation(float time) const;
  Vector3    SamplePosition(float time) const;
};

struct ShapeCurve {
  std::string        shape;  // blend-shape name on the animator's skinned meshes
  std::vector<float> times;
  std::vector<float> weights;  // 0..100
  float Sample(float time) const;
};

struct ClipEvent {
  float       time = 0;  // seconds into the clip
  std::string name;
  float       value = 0;
};

class AnimationClip {
public:
  std::string             name;
  std::vector<BoneCurve>  bones;
  std::vector<ShapeCurve> shapes;
  std::vector<ClipEvent>  events;  // sorted by time

  // Seconds. A clip whose keys span no time (one key) reports 1 s, so normalised times and
  // fades measured in clip lengths never divide by zero.
  float length() const { return m_length; }

  // Reads a clip record; false (with the reason in outError) when it is malformed: missing
  // name, key arrays of the wrong stride, times that go backwards, non-finite numbers.
  static std::shared_ptr<AnimationClip> FromJson(const Json& node, std::string& outError);
  // The clip content/animation/clips/<name>.json, loaded once; a clip that does not load stays
  // missing (nullptr). Its reason is logged once, or, given outError, handed to the caller
  // instead (every call gets it) so the caller can say in one line who wanted the clip.
  static std::shared_ptr<const AnimationClip> Load(std::string_view name, std::string* outError = nullptr);
  // Makes a clip available under its name without a file (tests, generated content).
  static void Register(std::shared_ptr<const AnimationClip> clip);
  static void ClearCache();

private:
  float m_length = 1.0f;
};

// Reads content/<relative> as JSON; returns false when the file is missing, too large or not
// JSON, with "<what> ..." as the reason: logged as "[Animation] <what> ...", or put in outError.
bool ReadContentJson(const std::string& relative, const std::string& what, Json& out, std::string* outError = nullptr);

}  // namespace engine
