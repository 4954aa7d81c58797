#pragma once
// The animator: plays a controller's layers onto the bones under its root.
//
// Each layer has a current state and, while it cross-fades, a next one. Normalised time is
// the clip time over the clip length and keeps growing past 1 whether the state loops or not;
// it stays finite whatever the clip lengths and speeds (a looping state far past its start
// drops whole passes, any other state stops counting).
// An evaluation writes every bone (and blend shape) its layers cover, starting from the rest
// pose captured at binding, so edits made to those bones after the last evaluation (ragdoll,
// IK, look-at) never accumulate; bones no layer covers are left alone. There is no root
// motion. A manual animator moves only when its owner calls Update(dt); an automatic one is
// advanced by the frame's animation pass.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {

class SkinnedMeshRenderer;

struct AnimatorStateInfo {
  int   hash           = 0;  // 0: no state (no next state outside a fade)
  float normalizedTime = 0;
  float length         = 1;  // seconds at the current blend
  bool  loop           = true;
};

// An event of a clip whose time a playing state passed in the last Update.
struct AnimatorEvent {
  int              layer     = 0;
  int              stateHash = 0;
  const ClipEvent* event     = nullptr;
};

class Animator : public Component {
public:
  // FNV-1a over the UTF-8 bytes, as a signed 32-bit value: the one hash of state and
  // parameter names.
  static int StringToHash(std::string_view name);

  // [Content]
  std::string    m_controller;      // content/animation/<name>.controller.json
  bool           m_manual = false;  // advanced only by Update(dt) from its owner
  Ref<Transform> m_root;            // bone paths start here; none: this object

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Uses this controller from now on (layers restart in their default states) and binds it.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return m_ctrl.get(); }

  // [Playing]
  // Fades the layer to the state over normalizedDuration times the length of the layer's
  // current state (the one GetCurrentAnimatorStateInfo reports), the new state starting at
  // normalizedTimeOffset. A duration that is negative
  // or not finite counts as 0; zero-length fades complete at the next Update (also Update(0)).
  // A fade started during a fade starts from the blended pose. A hash the layer lacks is
  // logged once and changes nothing.
  void CrossFade(int stateHash, float normalizedDuration, int layer, float normalizedTimeOffset = 0);
  void CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedTimeOffset = 0) {
    CrossFade(StringToHash(state), normalizedDuration, layer, normalizedTimeOffset);
  }
  void Play(int stateHash, int layer, float normalizedTime = 0) { CrossFade(stateHash, 0, layer, normalizedTime); }
  // Advances every layer by dt seconds (negative or non-finite dt counts as 0), writes the
  // pose and collects the events passed. This step is the animator's own API and hides the
  // frame hook Update() on purpose: the animation pass and the owners call this one.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  void Update(float dt);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

  // [Queries]
  int  layerCount() const;
  bool HasState(int layer, int stateHash) const;
  // The content lists the state but it was refused when the controller loaded (and logged then).
  bool WasRefused(int layer, int stateHash) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  float GetLayerWeight(int layer) const;
  void  SetLayerWeight(int layer, float weight);

  // [Parameters] floats by hash; an unknown hash is logged once and reads 0.
  bool  HasParameter(int hash) const;
  float GetFloat(int hash) const;
  void  SetFloat(int hash, float value);
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  void  SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }

  // [Binding] Resolves every bone by its path from the root, else by its name anywhere below
  // the root (a new head model moves bones), and finds the blend shapes again. Bones that are
  // new to the binding give their current pose as rest pose.
  void Rebind();
  int  boundBoneCount() const;  // bones found
  std::vector<Transform*> writtenBones() const;  // the bones an evaluation writes

  // [Events] of the last Update, in layer order and by time within a layer.
  const std::vector<AnimatorEvent>& firedEvents() const { return m_fired; }
  std::function<void(const AnimatorEvent&)> onEvent;  // called for each, in the same order

  Transform* root() const;

private:
  struct Slot {
    std::string    path;
    Ref<Transform> bone;
    Transform*     raw = nullptr;
    Vector3        restPosition;
    Quaternion     restRotation;
  };
  struct ShapeTarget {
    Ref<SkinnedMeshRenderer> renderer;
    int                      index = -1;
  };
  struct Playhead {
    int   state = -1;  // index into the layer's states
    float time  = 0;   // normalised
    bool  fresh = true;  // events at the very start still fire
  };
  struct Pose {
    std::vector<Vector3>    positions;  // per slot
    std::vector<Quaternion> rotations;
    std::vector<float>      shapes;     // per shape slot
  };
  struct LayerRun {
    Playhead         current;
    Playhead         next;
    bool             fading       = false;
    bool             fromSnapshot = false;
    float            fadeElapsed  = 0;
    float            fadeDuration = 0;
    float            weight       = 1;
    bool             evaluated    = false;
    std::vector<int> slots;  // covered bones
    std::vector<int> shapeSlots;
    std::vector<char> coverBone;  // per slot
    std::vector<char> coverShape;  // per shape slot
    bool covers(int slot) const { return slot >= 0 && size_t(slot) < coverBone.size() && coverBone[size_t(slot)]; }
    bool coversShape(int slot) const {
      return slot >= 0 && size_t(slot) < coverShape.size() && coverShape[size_t(slot)];
    }
    Pose             output;    // last evaluation
    Pose             snapshot;  // the blended pose a fade-in-a-fade starts from
    std::unordered_set<int> missingLogged;
  };
  struct ClipBinding {
    std::vector<int> curveSlot;  // per bone curve: slot index, -1 unresolved
    std::vector<int> shapeSlot;  // per shape curve
  };

  void Bind(bool keepRest);
  void StartLayers();
  int  SlotFor(const std::string& path);
  const AnimatorState* StateOf(int layer, const Playhead& p) const;
  float StateLength(const AnimatorState& s) const;
  void  MotionWeights(const AnimatorState& s, std::vector<float>& out) const;
  void  Advance(int layer, Playhead& p, float dt);
  void  Sample(int layer, const Playhead& p, Pose& into);
  void  SampleClip(const AnimationClip& clip, float clipTime, const LayerRun& run, Pose& into);
  void  CollectEvents(int layer, const Playhead& before, const Playhead& after);
  void  WritePose();
  bool  IsCovered(const AnimatorLayer& layer, Transform* bone) const;

  std::shared_ptr<const AnimatorController> m_ctrl;
  std::vector<Slot>                         m_slots;
  std::unordered_map<std::string, int>      m_slotByPath;
  std::vector<std::string>                  m_shapeNames;
  std::vector<std::vector<ShapeTarget>>     m_shapeTargets;  // per shape slot
  std::unordered_map<const AnimationClip*, ClipBinding> m_clipBindings;
  std::vector<LayerRun>                     m_layers;
  std::vector<float>                        m_params;
  std::unordered_map<int, int>              m_paramIndex;
  mutable std::unordered_set<int>           m_missingParams;
  std::vector<AnimatorEvent>                m_fired;
  Pose                                      m_final;
  std::vector<char>                         m_written;        // per slot: some layer covers it
  std::vector<char>                         m_writtenShapes;  // per shape slot
  mutable std::vector<float>                m_weightScratch;  // state lengths and event picks
  std::vector<float>                        m_sampleWeights;
  Pose                                      m_scratchA, m_scratchB, m_motionScratch;
  bool                                      m_listed = false;
};

}  // namespace engine
