/*
 * Turns clip JSON into checked key arrays and samples them at a given time. Load looks in a shared
 * cache and on a miss reads the file through ReadContentJson, then hands the tree to FromJson,
 * where ReadKeys splits each flat array into parallel times and values. The sampling methods
 * depend on that layout: Locate finds the keys around a time and each curve blends its own values
 * between them. Failures are cached as well, so a name is tried once until Register replaces its
 * entry or ClearCache drops it.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {

// Index i such that times[i] <= t < times[i + 1], with the fraction between them; clamps at the
// ends. Any float is safe: NaN reads as the start, infinities as the ends. count is the number
// of values that go with the times (a hand-built curve may have fewer), so i stays below it.
struct KeySpan {
  size_t i;
  float  f;
};
KeySpan Locate(const std::vector<float>& times, size_t count, float t) {
  const size_t n = std::min(times.size(), count);
  // Written as a negated comparison so that NaN, for which every comparison is false, also lands
  // on the first key.
  if (n < 2 || !(t > times.front())) return {0, 0.0f};
  if (t >= times[n - 1]) return {n - 1, 0.0f};
  // upper_bound finds the first key later than t. For times 0, 1, 2 and t = 1.25 that is index 2,
  // so the span starts at index 1 with a fraction of 0.25. Where two inner keys share a time, the
  // later one wins at that time, which gives a clean step.
  size_t hi = size_t(std::upper_bound(times.begin(), times.begin() + ptrdiff_t(n), t) - times.begin());
  if (hi >= n) return {n - 1, 0.0f};
  size_t lo   = hi - 1;
  float  span = times[hi] - times[lo];
  float  f    = span > 0 ? (t - times[lo]) / span : 0.0f;
  return {lo, std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f};
}

bool ReadFloat(const Json& v, float& out) { return JsonToFloat(v, out); }

// A flat key array [t, v0, v1, ..., t, ...] of the given stride into times and values.
bool ReadKeys(const Json& node, const char* key, size_t stride, std::vector<float>& times,
              std::vector<float>& values, std::string& err) {
  // An absent key is not an error: the arrays stay as they are and the caller decides whether a
  // curve without keys is acceptable. With stride 5, an array of 10 numbers yields 2 times and 8
  // values. On failure the arrays may already hold the keys read so far, so the caller has to
  // discard them.
  auto it = node.find(key);
  if (it == node.end()) return true;
  if (!it->is_array() || it->size() % stride != 0) {
    err = std::string("\"") + key + "\" is not a key array of stride " + std::to_string(stride);
    return false;
  }
  for (size_t k = 0; k < it->size(); k += stride) {
    float t;
    if (!ReadFloat((*it)[k], t)) {
      err = std::string("\"") + key + "\" has a key time that is not a number";
      return false;
    }
    if (t < 0) {
      err = std::string("\"") + key + "\" has a key time below 0";
      return false;
    }
    // Equal times pass, which lets a clip jump between two values at one moment; Locate needs the
    // times never to decrease.
    if (!times.empty() && t < times.back()) {
      err = std::string("\"") + key + "\" has key times going backwards";
      return false;
    }
    times.push_back(t);
    for (size_t c = 1; c < stride; ++c) {
      float v;
      if (!ReadFloat((*it)[k + c], v)) {
        err = std::string("\"") + key + "\" has a value that is not a number";
        return false;
      }
      values.push_back(v);
    }
  }
  return true;
}

}  // namespace

bool ReadContentJson(const std::string& relative, const std::string& what, Json& out, std::string* outError) {
  // Gives the reason to the caller or to the log, not both, and returns false so that each check
  // can end in one return.
  auto fail = [&](const std::string& reason) {
    if (outError) *outError = reason;
    else LogError("[Animation] " + reason);
    return false;
  };
  // Clip and controller names come from content and saves: sub-folders, never out of the folder.
  if (!Content::IsInsidePath(relative))
    return fail("Refused the " + what + " \"" + ClipForLog(relative) + "\": not a path inside the content folder");
  std::string path = Content::Path(relative);
  std::string text, err;
  // The size limit is 16 MiB. An empty err after a failed read is taken to mean that there is no
  // such file.
  if (!ReadTextFile(path, text, size_t(16) << 20, &err))
    return fail(what + " does not load: " + (err.empty() ? "no file " + path : err));
  if (!ParseJson(text, out, err)) return fail(what + " is not valid JSON: " + err);
  return true;
}

namespace {

struct CachedClip {
  std::shared_ptr<const AnimationClip> clip;
  std::string                          error;  // why it is missing
};

std::unordered_map<std::string, CachedClip>& Cache() {
  // A function-local static is built on first use, so a Register call made during static
  // initialisation still finds a working map.
  static std::unordered_map<std::string, CachedClip> cache;
  return cache;
}

}  // namespace

// The result is a view into path, so it is valid only while this curve lives and its path is
// unchanged. A path without a slash is returned whole.
std::string_view BoneCurve::boneName() const {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

Quaternion BoneCurve::SampleRotation(float time) const {
  if (rotations.empty()) return Quaternion::identity();
  KeySpan k = Locate(rotationTimes, rotations.size(), time);
  // A fraction of 0 returns the key itself. This is also what keeps k.i + 1 inside the array,
  // because Locate gives the last key only with a fraction of 0. The position and weight samplers
  // rely on the same rule.
  if (k.f <= 0.0f) return rotations[k.i];
  return Quaternion::SlerpUnclamped(rotations[k.i], rotations[k.i + 1], k.f);
}

Vector3 BoneCurve::SamplePosition(float time) const {
  if (positions.empty()) return Vector3::zero();
  KeySpan k = Locate(positionTimes, positions.size(), time);
  if (k.f <= 0.0f) return positions[k.i];
  return Vector3::LerpUnclamped(positions[k.i], positions[k.i + 1], k.f);
}

float ShapeCurve::Sample(float time) const {
  if (weights.empty()) return 0;
  KeySpan k = Locate(times, weights.size(), time);
  if (k.f <= 0.0f) return weights[k.i];
  return weights[k.i] + (weights[k.i + 1] - weights[k.i]) * k.f;
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& node, std::string& err) {
  if (!node.is_object()) {
    err = "not a JSON object";
    return nullptr;
  }
  auto clip = std::make_shared<AnimationClip>();
  auto nameIt = node.find("name");
  if (nameIt == node.end() || !nameIt->is_string() || nameIt->get<std::string>().empty()) {
    err = "no \"name\"";
    return nullptr;
  }
  clip->name = nameIt->get<std::string>();
  // What is left out or changed is said; what cannot be played refuses the clip (err).
  const std::string where = "[Animation] clip " + clip->name + ": ";
  // Collects the latest key time over the bone and shape curves; it becomes the clip's length when
  // the record gives none. Events do not extend it.
  float span = 0.0f;
  if (auto b = node.find("bones"); b != node.end()) {
    if (!b->is_array()) {
      err = "\"bones\" is not an array";
      return nullptr;
    }
    for (const Json& entry : *b) {
      BoneCurve curve;
      auto p = entry.is_object() ? entry.find("path") : entry.end();
      if (!entry.is_object() || p == entry.end() || !p->is_string() || p->get<std::string>().empty()) {
        err = "a bone curve has no \"path\"";
        return nullptr;
      }
      curve.path = p->get<std::string>();
      // Two curves for one bone would write the same pose entry, with the later one silently
      // winning, so the clip is refused.
      for (const BoneCurve& other : clip->bones)
        if (other.path == curve.path) {
          err = "bone " + curve.path + " has two curves";
          return nullptr;
        }
      std::vector<float> values;
      if (!ReadKeys(entry, "rotation", 5, curve.rotationTimes, values, err)) return nullptr;
      for (size_t i = 0; i + 3 < values.size(); i += 4) {
        Quaternion q(values[i], values[i + 1], values[i + 2], values[i + 3]);
        double lengthSq = 0;  // in double: huge parts overflow a float
        for (size_t c = 0; c < 4; ++c) lengthSq += double(values[i + c]) * double(values[i + c]);
        // The limit is on the squared length, so it refuses quaternions shorter than about one
        // millionth, which have no usable direction to normalise.
        if (!(lengthSq > 1e-12)) {
          err = "bone " + curve.path + " has a rotation key of length 0";
          return nullptr;
        }
        curve.rotations.push_back(q.normalized());
      }
      // The same buffer serves both channels; without the clear, the rotation components would be
      // read again as positions.
      values.clear();
      if (!ReadKeys(entry, "position", 4, curve.positionTimes, values, err)) return nullptr;
      for (size_t i = 0; i + 2 < values.size(); i += 3) curve.positions.push_back({values[i], values[i + 1], values[i + 2]});
      if (!curve.rotationTimes.empty()) span = std::max(span, curve.rotationTimes.back());
      if (!curve.positionTimes.empty()) span = std::max(span, curve.positionTimes.back());
      if (curve.rotations.empty() && curve.positions.empty()) {
        LogError(where + "bone " + curve.path + " has no keys; left out");
        continue;
      }
      clip->bones.push_back(std::move(curve));
    }
  }
  if (auto s = node.find("shapes"); s != node.end()) {
    if (!s->is_array()) {
      err = "\"shapes\" is not an array";
      return nullptr;
    }
    for (const Json& entry : *s) {
      ShapeCurve curve;
      auto n = entry.is_object() ? entry.find("shape") : entry.end();
      if (!entry.is_object() || n == entry.end() || !n->is_string()) {
        err = "a shape curve has no \"shape\"";
        return nullptr;
      }
      curve.shape = n->get<std::string>();
      if (curve.shape.empty()) {
        err = "a shape curve has an empty \"shape\"";
        return nullptr;
      }
      if (!ReadKeys(entry, "keys", 2, curve.times, curve.weights, err)) return nullptr;
      if (curve.times.empty()) {
        LogError(where + "shape " + curve.shape + " has no keys; left out");
        continue;
      }
      // Blend-shape weights run 0..100.
      for (float& w : curve.weights)
        if (w < 0 || w > 100) {
          LogError(where + "shape " + curve.shape + " has a weight of " + std::to_string(w) + ", outside 0 to 100; clamped");
          w = std::clamp(w, 0.0f, 100.0f);
        }
      span = std::max(span, curve.times.back());
      clip->shapes.push_back(std::move(curve));
    }
  }
  if (auto e = node.find("events"); e != node.end()) {
    if (!e->is_array()) {
      err = "\"events\" is not an array";
      return nullptr;
    }
    for (const Json& entry : *e) {
      ClipEvent ev;
      auto t = entry.is_object() ? entry.find("time") : entry.end();
      auto n = entry.is_object() ? entry.find("name") : entry.end();
      // The end checks come first, because t and n may be dereferenced only once both are known to
      // exist.
      if (t == entry.end() || n == entry.end() || !ReadFloat(*t, ev.time) || !n->is_string()) {
        err = "an event needs a \"time\" and a \"name\"";
        return nullptr;
      }
      ev.name = n->get<std::string>();
      if (ev.name.empty() || ev.time < 0) {
        err = "an event needs a name and a time of 0 or more";
        return nullptr;
      }
      if (auto v = entry.find("value"); v != entry.end() && !ReadFloat(*v, ev.value)) {
        err = "event " + ev.name + " has a \"value\" that is not a number";
        return nullptr;
      }
      clip->events.push_back(std::move(ev));
    }
    // A stable sort keeps events with equal times in file order, which is also the order in which
    // an animator collects them.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  }
  float length = span;
  if (auto l = node.find("length"); l != node.end()) {
    if (!ReadFloat(*l, length) || !(length > 0)) {
      err = "\"length\" is not a length in seconds above 0";
      return nullptr;
    }
    if (length < span) LogError(where + "\"length\" " + std::to_string(length) + " ends before its last key at " + std::to_string(span));
  }
  // A clip with a single key at 0 has a span of 0 and gets 1 s; a single key at 2 s gives 2 s. An
  // explicit length was already checked to be above 0.
  clip->m_length = length > 0 ? length : 1.0f;
  for (const ClipEvent& ev : clip->events)
    if (ev.time > clip->m_length)
      LogError(where + "event " + ev.name + " at " + std::to_string(ev.time) + " s comes after the clip's end");
  return clip;
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name, std::string* outError) {
  auto&       cache = Cache();
  std::string key(name);
  auto        it = cache.find(key);
  // Only the call that fills the entry reads the file and may log, so later requests for a missing
  // clip cost one lookup and stay quiet.
  if (it == cache.end()) {
    CachedClip entry;
    Json       node;
    if (ReadContentJson("animation/clips/" + key + ".json", "clip " + key, node, &entry.error)) {
      std::string err;
      auto        parsed = FromJson(node, err);
      if (!parsed) entry.error = "clip " + key + " refused: " + err;
      else if (parsed->name != key) entry.error = "clip file " + key + " names itself " + parsed->name + "; refused";
      else entry.clip = std::move(parsed);
    }
    if (!entry.clip && !outError) LogError("[Animation] " + entry.error);
    // The entry is stored whether or not it holds a clip; error is filled exactly when the clip is
    // missing.
    it = cache.emplace(key, std::move(entry)).first;
  }
  if (outError) *outError = it->second.clip ? std::string() : it->second.error;
  return it->second.clip;
}

void AnimationClip::Register(std::shared_ptr<const AnimationClip> clip) {
  if (clip) {
    // The name is copied first because the clip pointer is moved from in the next statement. An
    // existing entry is replaced, a failed one included, while holders of the old clip keep it
    // through their shared pointers.
    const std::string name = clip->name;
    Cache()[name] = CachedClip{std::move(clip), {}};
  }
}

void AnimationClip::ClearCache() { Cache().clear(); }

}  // namespace engine
