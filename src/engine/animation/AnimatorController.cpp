/*
 * Turns controller JSON into an immutable set of parameters, layers and states, and keeps the
 * results in a cache shared by the whole process. Load looks in the cache, reads the content on a
 * miss and hands the JSON to FromJson, which calls ReadState for each state record. Only JSON
 * without a list of layers makes FromJson return null; a bad parameter, layer or state is logged
 * and left out while the rest is kept. Names are hashed with Animator::StringToHash, so that
 * lookups at play time match what was stored here.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// The map is built on first use. A null value is a valid entry: it records a name whose load
// failed.
std::unordered_map<std::string, std::shared_ptr<const AnimatorController>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> cache;
  return cache;
}

// Gives an empty string alike for an absent key, a value of another type and a string that is
// empty. Callers that must tell these apart look the key up themselves first.
std::string StringField(const Json& node, const char* key) {
  auto it = node.find(key);
  return (it != node.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// A clip that does not load, and the states of the controller that wanted it.
struct MissingClip {
  std::string              clip;
  // Filled by AnimationClip::Load for the first state that failed on this clip; later failures
  // only add to the wanted list.
  std::string              reason;
  std::vector<std::string> wanted;  // "layer state"
};

// A state record into out; false with the reason when it cannot be played. A state whose clip
// does not load is false with an empty reason and its clip noted in outMissing instead.
bool ReadState(const Json& node, AnimatorState& out, std::string& err, std::string& outMissing, std::string& outWhy) {
  if (!node.is_object()) {
    err = "a state is not a JSON object";
    return false;
  }
  // The name is read before anything else can fail, because the caller uses out.name to record a
  // refused state even when this returns false.
  out.name = StringField(node, "name");
  if (out.name.empty()) {
    err = "a state has no \"name\"";
    return false;
  }
  out.hash = Animator::StringToHash(out.name);
  if (auto l = node.find("loop"); l != node.end()) {
    if (!l->is_boolean()) {
      err = "state " + out.name + ": \"loop\" is not true or false";
      return false;
    }
    out.loop = l->get<bool>();
  }
  // JsonToFloat writes out.speed first, then the range test reads it. An absent speed keeps the
  // default of the state, and 0 is accepted.
  if (auto s = node.find("speed"); s != node.end() && (!JsonToFloat(*s, out.speed) || out.speed < 0)) {
    err = "state " + out.name + ": \"speed\" is not a number of at least 0";
    return false;
  }
  if (auto t = node.find("time"); t != node.end()) {
    if (!t->is_string() || t->get_ref<const std::string&>().empty()) {
      err = "state " + out.name + ": \"time\" does not name a parameter";
      return false;
    }
    out.timed         = true;
    out.timeParameter = Animator::StringToHash(t->get<std::string>());
  }
  // Failure takes one of two routes: an empty clip name sets err, while a clip that does not load
  // sets outMissing and leaves err empty. The caller picks its way of reporting by which one is
  // set.
  auto loadClip = [&](const std::string& clipName) -> std::shared_ptr<const AnimationClip> {
    if (clipName.empty()) {
      err = "state " + out.name + " names no clip";
      return nullptr;
    }
    auto clip = AnimationClip::Load(clipName, &outWhy);
    if (!clip) outMissing = clipName;
    return clip;
  };
  // A "motions" key selects the blend form, and a "clip" beside it is then not read.
  if (auto motions = node.find("motions"); motions != node.end()) {
    std::string param = StringField(node, "blend");
    if (param.empty() || !motions->is_array() || motions->empty()) {
      err = "state " + out.name + ": a blend needs \"blend\" and a list of \"motions\"";
      return false;
    }
    out.blendParameter = Animator::StringToHash(param);
    const std::string paramY = StringField(node, "blendY");
    if (!paramY.empty()) out.blendParameterY = Animator::StringToHash(paramY);
    for (const Json& m : *motions) {
      BlendMotion motion;
      auto th = m.is_object() ? m.find("threshold") : m.end();
      if (th == m.end() || !JsonToFloat(*th, motion.threshold)) {
        err = "state " + out.name + ": a motion has no \"threshold\"";
        return false;
      }
      // The second axis counts only when "blendY" gave a non-zero hash; without it a "thresholdY"
      // in the content is ignored.
      if (out.blendParameterY) {
        auto ty = m.find("thresholdY");
        if (ty == m.end() || !JsonToFloat(*ty, motion.thresholdY)) {
          err = "state " + out.name + ": a motion of a blend by \"blendY\" has no \"thresholdY\"";
          return false;
        }
      }
      motion.clip = loadClip(m.is_object() ? StringField(m, "clip") : std::string());
      if (!motion.clip) return false;
      out.motions.push_back(std::move(motion));
    }
    // Rows by the second parameter, each sorted by the first.
    std::stable_sort(out.motions.begin(), out.motions.end(), [](const BlendMotion& a, const BlendMotion& b) {
      return a.thresholdY != b.thresholdY ? a.thresholdY < b.thresholdY : a.threshold < b.threshold;
    });
  } else {
    // A plain state becomes a list of one motion, so every accepted state has at least one motion
    // with a loaded clip.
    BlendMotion motion;
    motion.clip = loadClip(StringField(node, "clip"));
    if (!motion.clip) return false;
    out.motions.push_back(std::move(motion));
  }
  return true;
}

}  // namespace

// Null when the layer lacks the hash. The pointer goes into the states vector, so adding or
// removing states can invalidate it.
const AnimatorState* AnimatorLayer::Find(int hash) const {
  auto it = stateIndex.find(hash);
  return it == stateIndex.end() ? nullptr : &states[size_t(it->second)];
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& node, std::string_view source) {
  std::string where = "[Animation] controller " + std::string(source);
  auto layersIt = node.is_object() ? node.find("layers") : node.end();
  if (layersIt == node.end() || !layersIt->is_array()) {
    LogError(where + " refused: it needs a list of \"layers\"");
    return nullptr;
  }
  auto c  = std::make_shared<AnimatorController>();
  std::vector<MissingClip> missingClips;
  c->name = StringField(node, "name");
  // A name that is present but unusable is logged; an absent one falls back to the source
  // silently.
  if (auto n = node.find("name"); n != node.end() && (!n->is_string() || c->name.empty()))
    LogError(where + ": \"name\" is not a name; " + std::string(source) + " is used");
  if (c->name.empty()) c->name = std::string(source);
  // A string list of a layer (mask, shapes): what is not a string is said and left out.
  auto strings = [&](const Json& list, const char* key, const std::string& layerName, std::vector<std::string>& out) {
    if (!list.is_array()) {
      LogError(where + " layer " + layerName + ": \"" + key + "\" is not a list; ignored");
      return false;
    }
    for (const Json& e : list) {
      if (e.is_string()) out.push_back(e.get<std::string>());
      else LogError(where + " layer " + layerName + ": an entry of \"" + key + "\" is not a name; left out");
    }
    return true;
  };
  if (auto params = node.find("parameters"); params != node.end()) {
    if (!params->is_array()) LogError(where + ": \"parameters\" is not a list; ignored");
    const Json none = Json::array();
    for (const Json& p : params->is_array() ? *params : none) {
      AnimatorParameter param;
      param.name = p.is_object() ? StringField(p, "name") : std::string();
      auto d     = p.is_object() ? p.find("default") : p.end();
      if (param.name.empty() || (d != p.end() && !JsonToFloat(*d, param.defaultValue))) {
        LogError(where + ": a parameter without a name or with a default that is not a number is skipped");
        continue;
      }
      param.hash = Animator::StringToHash(param.name);
      // Duplicates are judged by hash, since that is how parameters are looked up. The first entry
      // keeps its default value.
      if (std::any_of(c->parameters.begin(), c->parameters.end(), [&](const AnimatorParameter& q) { return q.hash == param.hash; })) {
        LogError(where + ": parameter " + param.name + " is listed twice; the second is skipped");
        continue;
      }
      c->parameters.push_back(std::move(param));
    }
  }
  for (const Json& l : *layersIt) {
    if (!l.is_object()) {
      LogError(where + ": a layer is not a JSON object; skipped");
      continue;
    }
    AnimatorLayer layer;
    layer.name = StringField(l, "name");
    if (auto n = l.find("name"); n == l.end() || !n->is_string() || layer.name.empty())
      LogError(where + ": a layer has no \"name\"");
    if (auto w = l.find("weight"); w != l.end()) {
      if (!JsonToFloat(*w, layer.weight)) {
        layer.weight = 1;
        LogError(where + " layer " + layer.name + ": \"weight\" is not a number; 1 is used");
      } else if (layer.weight < 0 || layer.weight > 1) {
        LogError(where + " layer " + layer.name + ": \"weight\" " + std::to_string(layer.weight) + " is outside 0 to 1; clamped");
        layer.weight = std::clamp(layer.weight, 0.0f, 1.0f);
      }
    }
    // An empty list still sets hasMask, which keeps a mask naming no bones distinct from having no
    // mask. A value that is not a list leaves it false.
    if (auto m = l.find("mask"); m != l.end()) layer.hasMask = strings(*m, "mask", layer.name, layer.mask);
    if (auto s = l.find("shapes"); s != l.end()) strings(*s, "shapes", layer.name, layer.shapes);
    auto states = l.find("states");
    if (states != l.end() && !states->is_array()) LogError(where + " layer " + layer.name + ": \"states\" is not a list; none");
    if (states != l.end() && states->is_array()) {
      for (const Json& s : *states) {
        AnimatorState state;
        std::string   err, missing, why;
        if (!ReadState(s, state, err, missing, why)) {
          // Kept so that a later request can tell a refused state from one the content never
          // listed. A record without a name has no hash to note.
          if (!state.name.empty()) layer.refused.insert(Animator::StringToHash(state.name));
          if (missing.empty()) {
            LogError(where + " layer " + layer.name + ": " + err + "; the state is skipped");
            continue;
          }
          auto it = std::find_if(missingClips.begin(), missingClips.end(),
                                 [&](const MissingClip& m) { return m.clip == missing; });
          // The insert may move the vector's storage, so the iterator it returns replaces the old
          // one before use.
          if (it == missingClips.end()) it = missingClips.insert(missingClips.end(), MissingClip{missing, why, {}});
          it->wanted.push_back(layer.name + " " + state.name);
          continue;
        }
        if (layer.stateIndex.count(state.hash)) {
          LogError(where + " layer " + layer.name + ": state " + state.name + " is listed twice; the second is skipped");
          continue;
        }
        // The size before the push is the index of the new state. Skipped records take no index:
        // if the second of three is refused, the others get 0 and 1.
        layer.stateIndex[state.hash] = int(layer.states.size());
        layer.states.push_back(std::move(state));
      }
    }
    if (auto d = l.find("default"); d != l.end() && !d->is_string())
      LogError(where + " layer " + layer.name + ": \"default\" is not a state's name; the first state is used");
    // Looked up after the states are read, so a default naming a skipped state is logged as not
    // existing and defaultState stays as it was.
    if (std::string def = StringField(l, "default"); !def.empty()) {
      auto it = layer.stateIndex.find(Animator::StringToHash(def));
      if (it != layer.stateIndex.end()) layer.defaultState = it->second;
      else LogError(where + " layer " + layer.name + ": default state " + def + " does not exist");
    }
    // A layer without any playable state is still added, so the layers after it keep their
    // indices.
    c->layers.push_back(std::move(layer));
  }
  // One line per clip that does not load, however many states wanted it.
  for (const MissingClip& m : missingClips) {
    std::string states;
    for (const std::string& w : m.wanted) states += (states.empty() ? "" : ", ") + w;
    LogError("[Animation] " + m.reason + "; controller " + c->name + " leaves out the states that play it (" + states + ")");
  }
  return c;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name) {
  auto&       cache = Cache();
  std::string key(name);
  // A cached null is returned too, so a name that failed is neither read nor logged again until
  // ClearCache or a Register under that name.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<const AnimatorController> result;
  Json        node;
  if (ReadContentJson("animation/" + key + ".controller.json", "controller " + key, node)) result = FromJson(node, key);
  cache[key] = result;
  return result;
}

// Replaces whatever is cached under the controller's own name, while Load files its results under
// the requested name. std::move is only a cast, so the name is still readable when the key is
// formed.
void AnimatorController::Register(std::shared_ptr<const AnimatorController> controller) {
  if (controller) Cache()[controller->name] = std::move(controller);
}

// Drops only the cache's references; a controller still held through a shared_ptr elsewhere lives
// on, and the next Load reads the content afresh.
void AnimatorController::ClearCache() { Cache().clear(); }

}  // namespace engine
