/*
 * Plays the layered states of a controller on a bone hierarchy and its blend shapes. SetController
 * starts the layers and parameters, then Bind turns clip paths into slot numbers and records which
 * slots each layer covers. From then on Update moves the playheads, collects events, samples each
 * layer into its own pose and lets WritePose mix the layers over the rest pose, with event
 * handlers called last. Slots, coverage and pose buffers share one numbering, so Bind rebuilds
 * them together; a hierarchy change needs a Rebind before new bones are seen.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

REGISTER_COMPONENT(Animator);

namespace {

// Uses floor rather than truncation so that reversed playback loops correctly: -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// Normalised times stay finite and keep their precision: past this many passes a looping state
// drops whole passes (it keeps one, so "played through" still reads true) and any other state
// stops counting. Event collection walks at most one pass per step anyway.
constexpr double kTimeLimit = 4096;

// For a looping state 4096.25 becomes 1.25 and -4096.25 becomes -0.25, so the phase survives while
// the whole passes go. An infinite time falls back on the phase of before: 2.5 gives 1.5.
float KeepFinite(double t, bool loop, double before) {
  if (std::isnan(t)) t = before;  // nothing sensible to add: the state holds
  if (loop) {
    if (std::isinf(t)) return float(1 + (before - std::floor(before)));  // any phase would do
    if (t >= kTimeLimit) return float(1 + (t - std::floor(t)));
    if (t <= -kTimeLimit) return float((t - std::floor(t)) - 1);
    return float(t);
  }
  return float(std::clamp(t, -kTimeLimit, kTimeLimit));
}

// Builds the path upwards from the bone and leaves the root's own name out, which is the form
// Resolve takes.
std::string PathOf(const Transform* bone, const Transform* root) {
  std::string path;
  for (const Transform* t = bone; t && t != root; t = t->parent())
    path = path.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + path;
  return path;
}

// The named bone: by path from the root, else by its name anywhere below the root.
Transform* Resolve(Transform* root, const std::string& path) {
  Transform* t     = root;
  size_t     start = 0;
  // The loop also runs for the last part, where no slash is left. For "anchor/spine1", 13
  // characters long, the second round sets start to 14 and ends the walk. A missing part makes t
  // null and ends it early.
  while (t && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    t     = t->Find(std::string_view(path).substr(start, end - start));
    start = end + 1;
  }
  if (t) return t;
  size_t slash = path.rfind('/');
  return root->FindDeep(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The 32-bit FNV-1a hash. The arithmetic is unsigned because it is meant to wrap, and the bytes
// are read as unsigned so that those above 127 hash the same on every platform. The result is
// case-sensitive and may be negative.
int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::Fields(FieldVisitor& v) {
  v.Visit("m_controller", m_controller);
  v.Visit("m_manual", m_manual);
  v.Visit("m_root", m_root);
}

void Animator::Awake() {
  // A controller already set from code takes precedence over the one named in content.
  if (m_ctrl || m_controller.empty()) return;
  auto c = AnimatorController::Load(m_controller);
  if (!c) {
    LogError("[Animation] Animator on " + name() + ": controller " + m_controller + " is missing; nothing plays");
    return;
  }
  SetController(std::move(c));
}

void Animator::OnEnable() {
  if (World* w = World::Current()) {
    w->GetOrCreateSystem<AnimationSystem>().Add(this);
    m_listed = true;
  }
}

void Animator::OnDisable() {
  if (!m_listed) return;
  // Looks the system up without creating it, so disabling an animator while the world is being
  // torn down does not bring a new system to life.
  if (World* w = World::Current())
    if (auto* s = w->GetSystem<AnimationSystem>()) s->Remove(this);
  m_listed = false;
}

Transform* Animator::root() const {
  if (Transform* r = m_root.Get()) return r;
  return transform();
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  m_ctrl = std::move(controller);
  // StartLayers has to run before Bind, which fills the slot lists of the layers created here.
  // Bind(false) takes the bones' present pose as the rest pose, so the hierarchy should stand at
  // rest when a controller is set. A null controller leaves no layers and no slots.
  StartLayers();
  m_slots.clear();
  Bind(false);
}

void Animator::StartLayers() {
  m_layers.assign(m_ctrl ? m_ctrl->layers.size() : 0, LayerRun{});
  for (size_t i = 0; i < m_layers.size(); ++i) {
    const AnimatorLayer& layer = m_ctrl->layers[i];
    m_layers[i].weight         = layer.weight;
    // State -1 means that the layer plays nothing; StateOf turns it into null.
    m_layers[i].current.state  = layer.states.empty() ? -1 : layer.defaultState;
  }
  m_params.clear();
  m_paramIndex.clear();
  if (!m_ctrl) return;
  for (const AnimatorParameter& p : m_ctrl->parameters) {
    // When two parameters share a hash, the first keeps its place and default value.
    if (m_paramIndex.count(p.hash)) continue;
    m_paramIndex[p.hash] = int(m_params.size());
    m_params.push_back(p.defaultValue);
  }
}

int Animator::SlotFor(const std::string& path) {
  if (auto it = m_slotByPath.find(path); it != m_slotByPath.end()) return it->second;
  Transform* bone = Resolve(root(), path);
  if (!bone) {
    // The failure is remembered as well, so a path that several clips share is searched for once
    // per binding. Users of the slot have to skip -1.
    m_slotByPath[path] = -1;
    return -1;
  }
  // Two paths may reach one bone (a name found elsewhere): they share its slot.
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i].raw == bone) return m_slotByPath[path] = int(i);
  Slot s;
  s.path         = path;
  s.bone         = bone;
  s.raw          = bone;
  // The rest pose is whatever the bone shows at this moment. Bind replaces it with the earlier one
  // when it is told to keep the rest.
  s.restPosition = bone->localPosition();
  s.restRotation = bone->localRotation();
  m_slots.push_back(std::move(s));
  return m_slotByPath[path] = int(m_slots.size() - 1);
}

bool Animator::IsCovered(const AnimatorLayer& layer, Transform* bone) const {
  bool covered = false;
  for (const std::string& entry : layer.mask) {
    std::string_view e   = entry;
    bool             out = !e.empty() && e.front() == '-';
    if (out) e.remove_prefix(1);
    bool subtree = e.size() >= 2 && e.substr(e.size() - 2) == "/*";
    if (subtree) e.remove_suffix(2);
    bool match = false;
    for (Transform* t = bone; t && t != root(); t = subtree ? t->parent() : nullptr) {
      if (t->gameObject()->name() == e) {
        match = true;
        break;
      }
    }
    if (match) covered = !out;
  }
  return covered;
}

void Animator::Bind(bool keepRest) {
  // The old slots are kept aside for their rest poses, because SlotFor will read the new ones from
  // bones that may be in the middle of an animation.
  std::vector<Slot> old = std::move(m_slots);
  m_slots.clear();
  m_slotByPath.clear();
  m_clipBindings.clear();
  m_shapeNames.clear();
  m_shapeTargets.clear();
  if (!m_ctrl) return;
  Transform* r = root();
  std::unordered_map<std::string, int> shapeIndex;
  auto shapeSlot = [&](const std::string& shape) {
    auto it = shapeIndex.find(shape);
    if (it != shapeIndex.end()) return it->second;
    m_shapeNames.push_back(shape);
    return shapeIndex[shape] = int(m_shapeNames.size() - 1);
  };
  std::vector<std::vector<char>> coversBone(m_ctrl->layers.size()), coversShape(m_ctrl->layers.size());
  // Slots are still being added while coverage is gathered, so the flag arrays grow on demand and
  // are padded to full size further down.
  auto mark = [](std::vector<char>& v, int i) {
    if (i < 0) return;
    if (v.size() <= size_t(i)) v.resize(size_t(i) + 1, 0);
    v[size_t(i)] = 1;
  };
  for (size_t li = 0; li < m_ctrl->layers.size(); ++li) {
    const AnimatorLayer& layer = m_ctrl->layers[li];
    for (const AnimatorState& state : layer.states) {
      for (const BlendMotion& m : state.motions) {
        const AnimationClip* clip = m.clip.get();
        // A clip used by several states or layers is resolved once; its slot lists run parallel to
        // the clip's own bone and shape curves.
        auto [it, added]          = m_clipBindings.try_emplace(clip);
        if (added) {
          for (const BoneCurve& c : clip->bones) it->second.curveSlot.push_back(SlotFor(c.path));
          for (const ShapeCurve& c : clip->shapes) it->second.shapeSlot.push_back(shapeSlot(c.shape));
        }
        // Without a mask a layer covers exactly the bones its clips have curves for. Shapes follow
        // the same rule when the layer names none.
        if (!layer.hasMask)
          for (int s : it->second.curveSlot) mark(coversBone[li], s);
        if (layer.shapes.empty())
          for (int s : it->second.shapeSlot) mark(coversShape[li], s);
      }
    }
    for (const std::string& s : layer.shapes) mark(coversShape[li], shapeSlot(s));
    // A masked layer covers every bone the mask selects, even those without a curve in any clip;
    // on these it shows the rest pose over the layers below.
    if (layer.hasMask) {
      // Children are pushed in reverse so that they are popped in their natural order, parents
      // before children.
      std::vector<Transform*> stack(r->children().rbegin(), r->children().rend());
      while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        if (IsCovered(layer, t)) mark(coversBone[li], SlotFor(PathOf(t, r)));
        for (auto c = t->children().rbegin(); c != t->children().rend(); ++c) stack.push_back(*c);
      }
    }
  }
  if (keepRest) {
    for (Slot& s : m_slots) {
      for (const Slot& o : old) {
        // Comparing addresses alone is not enough: a new bone could sit where a destroyed one was.
        // The old reference must still lead to the same bone before its rest pose is carried over.
        if (o.raw == s.raw && o.bone.Get() == s.raw) {
          s.restPosition = o.restPosition;
          s.restRotation = o.restRotation;
          break;
        }
      }
    }
  }
  std::vector<SkinnedMeshRenderer*> renderers = r->gameObject()->GetComponentsInChildren<SkinnedMeshRenderer>(true);
  m_shapeTargets.resize(m_shapeNames.size());
  for (size_t i = 0; i < m_shapeNames.size(); ++i) {
    // One shape name may exist on several meshes, each with its own index, and all of them receive
    // the weight.
    for (SkinnedMeshRenderer* smr : renderers) {
      const auto& mesh = smr->sharedMesh();
      int         idx  = mesh ? mesh->GetBlendShapeIndex(m_shapeNames[i]) : -1;
      if (idx >= 0) m_shapeTargets[i].push_back({smr, idx});
    }
  }
  m_written.assign(m_slots.size(), 0);
  for (size_t li = 0; li < m_layers.size() && li < coversBone.size(); ++li) {
    LayerRun& run = m_layers[li];
    run.slots.clear();
    run.shapeSlots.clear();
    for (size_t s = 0; s < coversBone[li].size(); ++s)
      if (coversBone[li][s]) {
        // The list is for walking the covered slots and the flag array for testing a single one;
        // both have to describe the same set.
        run.slots.push_back(int(s));
        m_written[s] = 1;
      }
    for (size_t s = 0; s < coversShape[li].size(); ++s)
      if (coversShape[li][s]) run.shapeSlots.push_back(int(s));
    run.coverBone = coversBone[li];
    run.coverBone.resize(m_slots.size(), 0);
    run.coverShape = coversShape[li];
    run.coverShape.resize(m_shapeNames.size(), 0);
    // The output belongs to the previous numbering, so WritePose leaves this layer out until it
    // has been sampled again.
    run.evaluated = false;
  }
  // The pose buffers get their size here, which lets the per-frame code index them by slot without
  // checks.
  auto size = [&](Pose& p) {
    p.positions.resize(m_slots.size());
    p.rotations.resize(m_slots.size());
    p.shapes.resize(m_shapeNames.size());
  };
  for (LayerRun& run : m_layers) {
    size(run.output);
    size(run.snapshot);
  }
  size(m_final);
  size(m_scratchA);
  size(m_scratchB);
  size(m_motionScratch);
  m_writtenShapes.assign(m_shapeNames.size(), 0);
  for (const LayerRun& run : m_layers)
    for (int s : run.shapeSlots) m_writtenShapes[size_t(s)] = 1;
}

// For use after bones or meshes have changed. Playheads, parameters and layer weights carry on,
// and bones that were already bound keep their first rest pose; otherwise the current animated
// pose would become the new rest.
void Animator::Rebind() {
  if (!m_ctrl) return;
  Bind(true);
}

// Counts slots whose bone still exists, whether or not a layer writes them; writtenBones returns
// only the covered ones.
int Animator::boundBoneCount() const {
  int n = 0;
  for (const Slot& s : m_slots) n += s.bone.Get() ? 1 : 0;
  return n;
}

std::vector<Transform*> Animator::writtenBones() const {
  std::vector<Transform*> out;
  for (size_t s = 0; s < m_slots.size(); ++s)
    if (m_written[s])
      if (Transform* t = m_slots[s].bone.Get()) out.push_back(t);
  return out;
}

int Animator::layerCount() const { return int(m_layers.size()); }

// The layer index must be in range, which the callers ensure. Null stands for no controller or a
// layer without a state.
const AnimatorState* Animator::StateOf(int layer, const Playhead& p) const {
  if (!m_ctrl || p.state < 0) return nullptr;
  return &m_ctrl->layers[size_t(layer)].states[size_t(p.state)];
}

namespace {
// Adds scale times the weights of motions [begin, end) blended by v along their thresholds.
void AddRowWeights(const AnimatorState& s, size_t begin, size_t end, float v, float scale, std::vector<float>& out) {
  // A parameter that is not finite selects the first motion, so the weights still add up to scale.
  if (!std::isfinite(v) || v <= s.motions[begin].threshold) {
    out[begin] += scale;
    return;
  }
  if (v >= s.motions[end - 1].threshold) {
    out[end - 1] += scale;
    return;
  }
  for (size_t i = begin; i + 1 < end; ++i) {
    float a = s.motions[i].threshold, b = s.motions[i + 1].threshold;
    // With thresholds 0 and 1 and v = 0.25, the two motions get 0.75 and 0.25 of scale. The
    // half-open test skips neighbours with equal thresholds, so there is no division by zero.
    if (v >= a && v < b) {
      float f = b > a ? (v - a) / (b - a) : 0.0f;
      out[i] += scale * (1 - f);
      out[i + 1] += scale * f;
      return;
    }
  }
  out[end - 1] += scale;
}
}  // namespace

// The weights add up to 1. A state has to hold at least one motion, and its motions must be
// ordered by threshold within a row, and by thresholdY from row to row.
void Animator::MotionWeights(const AnimatorState& s, std::vector<float>& out) const {
  size_t n = s.motions.size();
  out.assign(n, 0.0f);
  if (n == 1) {
    out[0] = 1;
    return;
  }
  const float v = GetFloat(s.blendParameter);
  if (!s.blendParameterY) {
    AddRowWeights(s, 0, n, v, 1, out);
    return;
  }
  // Two parameters: the second picks the two rows it lies between, the first blends within each.
  const auto rowEnd = [&](size_t begin) {
    size_t end = begin + 1;
    while (end < n && s.motions[end].thresholdY == s.motions[begin].thresholdY) ++end;
    return end;
  };
  const float u = GetFloat(s.blendParameterY);
  size_t      lo = 0, loEnd = rowEnd(0);
  if (!std::isfinite(u) || u <= s.motions[0].thresholdY || loEnd == n) {
    AddRowWeights(s, lo, loEnd, v, 1, out);
    return;
  }
  // With rows at 0 and 1 and u = 0.25, the lower row shares out 0.75 and the upper one 0.25, each
  // blended along v. A value past the last row uses that row alone.
  for (;;) {
    const size_t hi = loEnd, hiEnd = rowEnd(hi);
    const float  a = s.motions[lo].thresholdY, b = s.motions[hi].thresholdY;
    if (u < b) {
      const float f = (u - a) / (b - a);
      AddRowWeights(s, lo, loEnd, v, 1 - f, out);
      AddRowWeights(s, hi, hiEnd, v, f, out);
      return;
    }
    if (hiEnd == n) {
      AddRowWeights(s, hi, hiEnd, v, 1, out);
      return;
    }
    lo = hi, loEnd = hiEnd;
  }
}

// The length of a blend is the weighted mean of its clips: 0.75 of a 2 s clip and 0.25 of a 1 s
// clip give 1.75 s. This overwrites m_weightScratch, so nobody may rely on its contents across a
// call.
float Animator::StateLength(const AnimatorState& s) const {
  if (s.motions.size() == 1) return s.motions[0].clip->length();
  std::vector<float>& w = m_weightScratch;
  MotionWeights(s, w);
  float len = 0;
  for (size_t i = 0; i < w.size(); ++i) len += w[i] * s.motions[i].clip->length();
  return len > 0 ? len : 1.0f;
}

void Animator::Advance(int layer, Playhead& p, float dt) {
  const AnimatorState* s = StateOf(layer, p);
  if (!s) return;
  // A timed state takes its position straight from the parameter and ignores dt and speed. A value
  // that is not finite leaves the playhead where it is.
  if (s->timed) {
    float t = GetFloat(s->timeParameter);
    if (std::isfinite(t)) p.time = KeepFinite(t, s->loop, p.time);
    return;
  }
  // In double: a tiny clip played fast overflows a float step (1e30 / 1e-30).
  p.time = KeepFinite(double(p.time) + double(dt) * double(s->speed) / double(StateLength(*s)), s->loop, p.time);
}

// Writes only the channels that have keys and that the layer covers. The target therefore has to
// hold the rest pose beforehand, or old values would show through.
void Animator::SampleClip(const AnimationClip& clip, float clipTime, const LayerRun& run, Pose& into) {
  auto it = m_clipBindings.find(&clip);
  if (it == m_clipBindings.end()) return;
  const ClipBinding& b = it->second;
  for (size_t i = 0; i < clip.bones.size(); ++i) {
    int slot = b.curveSlot[i];
    if (slot < 0 || !run.covers(slot)) continue;
    const BoneCurve& c = clip.bones[i];
    if (!c.rotations.empty()) into.rotations[size_t(slot)] = c.SampleRotation(clipTime);
    if (!c.positions.empty()) into.positions[size_t(slot)] = c.SamplePosition(clipTime);
  }
  for (size_t i = 0; i < clip.shapes.size(); ++i) {
    int slot = b.shapeSlot[i];
    if (run.coversShape(slot)) into.shapes[size_t(slot)] = clip.shapes[i].Sample(clipTime);
  }
}

void Animator::Sample(int layer, const Playhead& p, Pose& into) {
  LayerRun& run = m_layers[size_t(layer)];
  auto rest = [&](Pose& pose) {
    for (int s : run.slots) {
      pose.positions[size_t(s)] = m_slots[size_t(s)].restPosition;
      pose.rotations[size_t(s)] = m_slots[size_t(s)].restRotation;
    }
    for (int s : run.shapeSlots) pose.shapes[size_t(s)] = 0;
  };
  rest(into);
  const AnimatorState* state = StateOf(layer, p);
  if (!state) return;
  auto clipTime = [&](const AnimationClip& clip) {
    // A looping state at 2.25 plays at 0.25 of the clip. Any other state holds its first or last
    // frame outside 0 to 1. All motions of a blend share this normalised time, so clips of
    // different lengths stay in step.
    float nt = state->loop ? Frac(p.time) : std::clamp(p.time, 0.0f, 1.0f);
    return nt * clip.length();
  };
  if (state->motions.size() == 1) {
    SampleClip(*state->motions[0].clip, clipTime(*state->motions[0].clip), run, into);
    return;
  }
  std::vector<float>& weights = m_sampleWeights;
  MotionWeights(*state, weights);
  // Blends the motions one at a time as a running mean. With weights 0.5, 0.3 and 0.2 the factors
  // are 0.3 / 0.8 = 0.375 and then 0.2 / 1 = 0.2, which leaves each motion with its own share. The
  // first one is sampled directly into the result.
  float total = 0;
  for (size_t m = 0; m < weights.size(); ++m) {
    if (weights[m] <= 0) continue;
    const AnimationClip& clip = *state->motions[m].clip;
    if (total == 0) {
      SampleClip(clip, clipTime(clip), run, into);
      total = weights[m];
      continue;
    }
    // Reset for each motion, because a clip without a curve for some bone must contribute its rest
    // pose and not the previous motion's.
    rest(m_motionScratch);
    SampleClip(clip, clipTime(clip), run, m_motionScratch);
    float f = weights[m] / (total + weights[m]);
    total += weights[m];
    for (int s : run.slots) {
      size_t i          = size_t(s);
      into.positions[i] = Vector3::LerpUnclamped(into.positions[i], m_motionScratch.positions[i], f);
      into.rotations[i] = Quaternion::LerpUnclamped(into.rotations[i], m_motionScratch.rotations[i], f);
    }
    for (int s : run.shapeSlots)
      into.shapes[size_t(s)] += (m_motionScratch.shapes[size_t(s)] - into.shapes[size_t(s)]) * f;
  }
}

void Animator::CrossFade(int stateHash, float normalizedDuration, int layer, float normalizedTimeOffset) {
  if (!m_ctrl) return;
  if (layer < 0 || layer >= int(m_layers.size())) {
    LogError("[Animation] Animator on " + name() + ": no layer " + std::to_string(layer));
    return;
  }
  LayerRun&            run    = m_layers[size_t(layer)];
  const AnimatorLayer& config = m_ctrl->layers[size_t(layer)];
  auto                 it     = config.stateIndex.find(stateHash);
  if (it == config.stateIndex.end()) {
    // Logged once per layer and hash, so a caller that repeats the request every frame does not
    // flood the log.
    if (run.missingLogged.insert(stateHash).second)
      LogError("[Animation] Animator on " + name() + ": layer " + std::to_string(layer) + " (" + config.name +
               ") has no state with hash " + std::to_string(stateHash) + "; the fade is ignored");
    return;
  }
  // Measured on the state the layer reports as current, as callers see it when they choose d.
  float d = (std::isfinite(normalizedDuration) && normalizedDuration > 0) ? normalizedDuration : 0.0f;
  const AnimatorState* cur = StateOf(layer, run.current);
  // A duration of 0.25 on a state 2 s long makes a fade of 0.5 s. This has to be worked out before
  // an interrupted fade replaces run.current below. A duration of 0 ends the fade at the next
  // Update.
  float seconds = d * (cur ? StateLength(*cur) : 1.0f);
  if (run.fading) {
    // Start from what the layer showed last: the blend of the interrupted fade.
    if (!run.evaluated) Sample(layer, run.current, run.output);
    run.snapshot     = run.output;
    run.fromSnapshot = true;
    run.current      = run.next;
  } else {
    run.fromSnapshot = false;
  }
  const AnimatorState& target = config.states[size_t(it->second)];
  const float offset = std::isfinite(normalizedTimeOffset) ? KeepFinite(normalizedTimeOffset, target.loop, 0) : 0.0f;
  // Marked fresh so that an event lying exactly on the starting time still fires.
  run.next         = {it->second, offset, true};
  run.fading       = true;
  run.fadeElapsed  = 0;
  run.fadeDuration = seconds;
}

void Animator::CollectEvents(int layer, const Playhead& before, const Playhead& after) {
  const AnimatorState* s = StateOf(layer, after);
  // Time that runs backwards fires no events.
  if (!s || after.time < before.time) return;
  size_t dominant = 0;
  if (s->motions.size() > 1) {
    MotionWeights(*s, m_weightScratch);
    // Only the motion with the largest weight fires events, so blended clips do not report the
    // same moment twice. On a tie the first one is taken.
    dominant = size_t(std::max_element(m_weightScratch.begin(), m_weightScratch.end()) - m_weightScratch.begin());
  }
  const AnimationClip& clip = *s->motions[dominant].clip;
  if (clip.events.empty()) return;
  float a = before.time, b = after.time;
  // The start is excluded and the end included, so an event on the border of two steps fires once.
  // A fresh playhead has no earlier step, so its start counts too.
  auto  due = [&](float x) { return (x > a || (before.fresh && x >= a)) && x <= b; };
  if (!s->loop) {
    for (const ClipEvent& e : clip.events)
      if (due(std::clamp(e.time / clip.length(), 0.0f, 1.0f))) m_fired.push_back({layer, s->hash, &e});
    return;
  }
  // One pass of the event list per loop cycle touched; a huge step is capped.
  const float first  = std::floor(a);
  // Going from 0.9 to 1.2 touches cycles 0 and 1; an event at 0.1 is tried at 0.1 and 1.1, and
  // only the second is due.
  const int   passes = int(std::min(std::floor(b) - first, 64.0f));
  for (int n = 0; n <= passes; ++n)
    for (const ClipEvent& e : clip.events)
      if (due(first + float(n) + std::clamp(e.time / clip.length(), 0.0f, 1.0f))) m_fired.push_back({layer, s->hash, &e});
}

void Animator::Update(float dt) {
  if (!m_ctrl) return;
  // An unusable step counts as 0, and the pose is still sampled and written, so Update(0)
  // refreshes the pose without advancing automatic states.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  m_fired.clear();
  for (int li = 0; li < int(m_layers.size()); ++li) {
    LayerRun& run = m_layers[size_t(li)];
    // A layer without a state is skipped, unless it is fading: then it blends from the rest pose
    // to the new state.
    if (run.current.state < 0 && !run.fading) continue;
    Playhead before = run.current;
    Advance(li, run.current, dt);
    CollectEvents(li, before, run.current);
    run.current.fresh = false;
    if (run.fading) {
      Playhead nb = run.next;
      Advance(li, run.next, dt);
      CollectEvents(li, nb, run.next);
      run.next.fresh = false;
      run.fadeElapsed += dt;
      // Tested before sampling, so a fade that ends in this step already shows the target state
      // alone, and the blend below always has a factor under 1.
      if (run.fadeElapsed >= run.fadeDuration) {
        run.current      = run.next;
        run.next         = Playhead{};
        run.fading       = false;
        run.fromSnapshot = false;
      }
    }
    if (!run.fading) {
      Sample(li, run.current, run.output);
    } else {
      float t = run.fadeDuration > 0 ? run.fadeElapsed / run.fadeDuration : 1.0f;
      // Once a fade has been interrupted, the frozen pose is the starting point; the current state
      // still advances and fires events, but its pose is not used.
      if (run.fromSnapshot) m_scratchA = run.snapshot;
      else Sample(li, run.current, m_scratchA);
      Sample(li, run.next, m_scratchB);
      for (int s : run.slots) {
        size_t i                = size_t(s);
        run.output.positions[i] = Vector3::LerpUnclamped(m_scratchA.positions[i], m_scratchB.positions[i], t);
        run.output.rotations[i] = Quaternion::SlerpUnclamped(m_scratchA.rotations[i], m_scratchB.rotations[i], t);
      }
      for (int s : run.shapeSlots) {
        size_t i             = size_t(s);
        run.output.shapes[i] = m_scratchA.shapes[i] + (m_scratchB.shapes[i] - m_scratchA.shapes[i]) * t;
      }
    }
    run.evaluated = true;
  }
  WritePose();
  // Handlers run after the pose is written and see the bones of this frame. They get a copy of the
  // list because a handler may call Update again, which clears m_fired.
  if (onEvent)
    for (const AnimatorEvent& e : std::vector<AnimatorEvent>(m_fired)) onEvent(e);
}

void Animator::WritePose() {
  // Starts from rest on every call, so nothing builds up from frame to frame and a layer at weight
  // 0 lets its bones return to rest. Bones that no layer covers are not touched.
  for (size_t s = 0; s < m_slots.size(); ++s) {
    if (!m_written[s]) continue;
    m_final.positions[s] = m_slots[s].restPosition;
    m_final.rotations[s] = m_slots[s].restRotation;
  }
  for (size_t s = 0; s < m_shapeNames.size(); ++s) m_final.shapes[s] = 0;
  // Layers are applied in order, each over the result so far: a shape at 40 from a full layer and
  // 100 from a layer at 0.5 ends at 70.
  for (const LayerRun& run : m_layers) {
    if (!run.evaluated) continue;
    float w = std::clamp(run.weight, 0.0f, 1.0f);
    if (w <= 0) continue;
    for (int s : run.slots) {
      size_t i = size_t(s);
      if (w >= 1) {
        m_final.positions[i] = run.output.positions[i];
        m_final.rotations[i] = run.output.rotations[i];
      } else {
        m_final.positions[i] = Vector3::LerpUnclamped(m_final.positions[i], run.output.positions[i], w);
        m_final.rotations[i] = Quaternion::SlerpUnclamped(m_final.rotations[i], run.output.rotations[i], w);
      }
    }
    for (int s : run.shapeSlots)
      m_final.shapes[size_t(s)] += (run.output.shapes[size_t(s)] - m_final.shapes[size_t(s)]) * w;
  }
  for (size_t s = 0; s < m_slots.size(); ++s) {
    if (!m_written[s]) continue;
    if (Transform* t = m_slots[s].bone.Get()) t->SetLocalPositionAndRotation(m_final.positions[s], m_final.rotations[s]);
  }
  for (size_t s = 0; s < m_shapeNames.size(); ++s) {
    if (!m_writtenShapes[s]) continue;
    for (const ShapeTarget& target : m_shapeTargets[s])
      if (SkinnedMeshRenderer* smr = target.renderer.Get()) smr->SetBlendShapeWeight(target.index, m_final.shapes[s]);
  }
}

bool Animator::HasState(int layer, int stateHash) const {
  if (!m_ctrl || layer < 0 || layer >= int(m_ctrl->layers.size())) return false;
  return m_ctrl->layers[size_t(layer)].Find(stateHash) != nullptr;
}

bool Animator::WasRefused(int layer, int stateHash) const {
  if (!m_ctrl || layer < 0 || layer >= int(m_ctrl->layers.size())) return false;
  return m_ctrl->layers[size_t(layer)].refused.count(stateHash) != 0;
}

// During a fade this is still the state being left; the target is reported by
// GetNextAnimatorStateInfo until the fade ends. A layer out of range or without a state gives the
// default info. The time is not wrapped and can exceed 1.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || layer >= int(m_layers.size())) return info;
  const Playhead&      p = m_layers[size_t(layer)].current;
  const AnimatorState* s = StateOf(layer, p);
  if (!s) return info;
  return {s->hash, p.time, StateLength(*s), s->loop};
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || layer >= int(m_layers.size()) || !m_layers[size_t(layer)].fading) return info;
  const Playhead&      p = m_layers[size_t(layer)].next;
  const AnimatorState* s = StateOf(layer, p);
  if (!s) return info;
  return {s->hash, p.time, StateLength(*s), s->loop};
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < int(m_layers.size()) && m_layers[size_t(layer)].fading;
}

float Animator::GetLayerWeight(int layer) const {
  return (layer >= 0 && layer < int(m_layers.size())) ? m_layers[size_t(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= int(m_layers.size())) return;
  // The new weight takes effect when the next Update writes the pose.
  m_layers[size_t(layer)].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

bool Animator::HasParameter(int hash) const { return m_paramIndex.count(hash) != 0; }

float Animator::GetFloat(int hash) const {
  auto it = m_paramIndex.find(hash);
  if (it != m_paramIndex.end()) return m_params[size_t(it->second)];
  // GetFloat and SetFloat share this set, so an unknown hash is logged once between them. Reading
  // it gives 0.
  if (m_ctrl && m_missingParams.insert(hash).second)
    LogError("[Animation] Animator on " + name() + ": no parameter with hash " + std::to_string(hash));
  return 0;
}

void Animator::SetFloat(int hash, float value) {
  auto it = m_paramIndex.find(hash);
  if (it != m_paramIndex.end()) {
    // Stored as given, even when not finite; Advance and the motion weights deal with such values
    // when they read them.
    m_params[size_t(it->second)] = value;
    return;
  }
  if (m_ctrl && m_missingParams.insert(hash).second)
    LogError("[Animation] Animator on " + name() + ": no parameter with hash " + std::to_string(hash));
}

}  // namespace engine
