#pragma once
// The world: the scene's objects, the engine systems, the routines and the frame loop.
//
// StepFrame(dt) runs one frame in this order, and is the only place that calls hooks:
//   1. input (systems' Input)
//   2. zero or more physics steps of Time::fixedDeltaTime (at most maximumDeltaTime of
//      catch-up per frame), each: first-frame hooks due, physics-step hooks, the world step
//      (systems' PhysicsStep), collision/trigger/joint-break dispatch (systems'
//      AfterPhysicsStep), then routines waiting for a physics step
//   3. first-frame hooks due, frame hooks, then routines waiting for a frame, seconds,
//      another routine or a request
//   4. the animation pass (systems' AnimationPass)
//   5. post-animation hooks
//   6. rendering (systems' Render), then routines waiting for the end of the frame
//   7. deferred destroys

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

// An engine module that takes part in the frame (physics, rendering, audio, input ...).
class WorldSystem {
public:
  virtual ~WorldSystem() = default;
  virtual void Input() {}
  virtual void PhysicsStep(float /*dt*/) {}
  virtual void AfterPhysicsStep() {}  // dispatch the step's events
  virtual void AnimationPass() {}
  virtual void Render() {}
  virtual void EndFrame() {}
  // t (and everything below it) just got a new parent.
  virtual void Reparented(Transform* /*t*/) {}
  virtual int  order() const { return 0; }  // lower runs first in each phase
};

class RoutineScheduler;

class World {
public:
  World();
  ~World();
  World(const World&)            = delete;
  World& operator=(const World&) = delete;

  // The world new objects join; set by the constructor.
  static World* Current() { return s_current; }
  static World& Get();  // Current(), which must exist

  // Runs one frame of dt real seconds (scaled by Time::timeScale for game time).
  void StepFrame(float dt);
  // Runs frames of dt until the game time has advanced by seconds.
  void RunFor(float seconds, float dt = 1.0f / 60.0f);

  // [Scene]
  const std::vector<GameObject*>& rootObjects() const { return m_roots; }
  size_t objectCount() const { return m_objectCount; }
  // Depth-first walk of every object (inactive ones too), root order first.
  template <class Fn> void ForEachObject(Fn&& fn) const;
  // Runs once at the end of the current frame, after its destroys (a scene switch).
  void AtFrameEnd(std::function<void()> action);
  // Destroys every root object keep does not hold on to, at once.
  void DestroyRootsExcept(const std::function<bool(const GameObject*)>& keep);

  // [Systems]
  template <class T> T* GetSystem() const;
  template <class T> T& GetOrCreateSystem();

  // [Counters since this world started]
  uint64_t physicsSteps() const { return Time::physicsStepCount(); }
  uint64_t frames() const { return Time::frameCount(); }

  RoutineScheduler& routines() { return *m_routines; }
  // The world is being destroyed: every object goes, nothing steps again.
  bool tearingDown() const { return m_tearingDown; }

  // The roots whose tree had a pose change since the last call, each once (in the order they
  // first changed), into out; the list starts again empty. Roots freed since are left out.
  void TakeMovedRoots(std::vector<Transform*>& out);

  // Delivers an application focus change to every active component (OnApplicationFocus).
  void BroadcastFocus(bool focused);

  // Objects and components the engine is building (a template copy) hold their hooks until
  // the whole hierarchy exists; then Activate runs creation hooks in execution order.
  void ActivateBuilt(const std::vector<GameObject*>& roots);

private:
  friend class GameObject;
  friend class Component;
  friend class SceneBuilder;
  friend class Transform;
  friend void Destroy(Object*);

  // Hook bookkeeping
  void AddRoot(GameObject* go, int index = -1);
  void RemoveRoot(GameObject* go);
  void RefreshActive(GameObject* go, bool parentActive, bool runHooks);
  void ActivateComponent(Component* c);       // enabled and active became true
  void DeactivateComponent(Component* c);     // ...became false
  void AwakeComponent(Component* c);
  void QueueStart(Component* c);
  void RunPendingStarts();
  void AddTick(Component* c);
  void RemoveTick(Component* c);
  void RunTicks(int list);
  void CompactTicks(int list);
  void MarkDestroyed(Object* o);
  void RunDeferredDestroys();
  void FreeObject(GameObject* go);
  void FreeComponent(Component* c);
  void ComponentHooksOnDestroy(GameObject* go);
  void SortedActivation(const std::vector<GameObject*>& roots);
  void Reparented(Transform* t);
  void UnlistMoved(Transform* root);
  template <class Fn> void ForEachSystem(Fn&& fn);

  inline static World* s_current = nullptr;
  World* m_previous = nullptr;

  std::vector<GameObject*> m_roots;
  size_t                   m_objectCount = 0;

  struct TickList {
    std::vector<Component*> items;    // nullptr where removed; compacted after a pass
    std::vector<Component*> pending;  // joined after the pass that added them
    bool                    iterating = false;
    bool                    dirty     = false;
  };
  TickList                m_ticks[3];
  std::vector<Component*> m_pendingStart;
  std::vector<Transform*> m_movedRoots;  // nullptr where a listed root was freed
  std::vector<Object*>    m_destroyQueue;
  std::vector<std::function<void()>> m_frameEndActions;

  std::vector<std::unique_ptr<WorldSystem>>           m_systems;
  std::vector<WorldSystem*>                           m_systemIndex;  // by SystemId<T>(); asked per call
  static size_t NextSystemId();
  template <class T> static size_t SystemId() {
    static const size_t id = NextSystemId();
    return id;
  }
  std::unique_ptr<RoutineScheduler>                   m_routines;
  std::vector<WorldSystem*>                           m_systemScratch;
  bool m_tearingDown = false;
};

class RoutineScheduler {
public:
  RoutineHandle Start(Component* host, Routine routine);
  void          StopAll(const Component* host);
  // Resumes every routine whose wait is of this kind and is due.
  void          Resume(detail::WaitKind kind);
  void          ResumeFrameWaits();  // frame, seconds, until
  size_t        count() const { return m_tasks.size(); }
  void          Clear();
  // Ends the task and unwinds its frames; its host counts one routine less.
  static void   Finish(detail::RoutineTask& task);

private:
  // Tasks are reached through the list without copying its shared pointers: the list keeps
  // each one alive until Reap, which runs only between passes.
  void Run(detail::RoutineTask& task);
  void Reap();
  std::vector<std::shared_ptr<detail::RoutineTask>> m_tasks;
};

template <class Fn>
void World::ForEachObject(Fn&& fn) const {
  std::vector<GameObject*> stack(m_roots.rbegin(), m_roots.rend());
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    fn(go);
    const auto& kids = go->transform()->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
  }
}

template <class T>
T* World::GetSystem() const {
  const size_t id = SystemId<T>();
  return id < m_systemIndex.size() ? static_cast<T*>(m_systemIndex[id]) : nullptr;
}

template <class T>
T& World::GetOrCreateSystem() {
  if (T* s = GetSystem<T>()) return *s;
  auto owned = std::make_unique<T>();
  T* raw = owned.get();
  // Keep systems sorted by order so each phase runs them in a fixed sequence.
  auto pos = m_systems.begin();
  while (pos != m_systems.end() && (*pos)->order() <= raw->order()) ++pos;
  m_systems.insert(pos, std::move(owned));
  const size_t id = SystemId<T>();
  if (m_systemIndex.size() <= id) m_systemIndex.resize(id + 1, nullptr);
  m_systemIndex[id] = raw;
  return *raw;
}

}  // namespace engine
