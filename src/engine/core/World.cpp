/*
 * Runs the life of a scene: it steps the systems and components through the phases of a frame and
 * carries objects from creation to release. A component gets Awake and OnEnable on activation,
 * waits in the start queue, and joins the tick lists for its hooks once Start has run. Destruction
 * has two halves: MarkDestroyed stops ticking and queues the object at once, while
 * RunDeferredDestroys later calls the closing hooks and frees the memory. Hooks may change nearly
 * anything during a pass, so lists are copied, walked by index or blanked in place.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine {

// [SECTION] World lifetime

World::World() : m_routines(std::make_unique<RoutineScheduler>()) {
  // Worlds nest: the newest is current and its destructor hands back to the one before. The clock
  // is shared, so creating a world also resets time scale and step length for the others.
  m_previous = s_current;
  s_current  = this;
  Time::s    = Time::State{};
}

World::~World() {
  m_tearingDown = true;
  m_routines->Clear();
  // Nothing starts any more: a world torn down right after a load holds thousands of queued
  // starts, and taking each out of the queue as its object goes would be quadratic.
  for (Component* c : m_pendingStart) c->m_startQueued = false;
  m_pendingStart.clear();
  // Objects made by destroy hooks are destroyed too; a bounded number of rounds.
  for (int round = 0; round < 8 && !m_roots.empty(); ++round) {
    // Walks a copy, since hooks may add or remove roots meanwhile.
    std::vector<GameObject*> roots = m_roots;
    for (GameObject* go : roots) Destroy(go);
    RunDeferredDestroys();
    m_routines->Clear();
  }
  // Whatever still stands after the eight rounds is deleted directly, without another pass through
  // the destroy queue.
  for (GameObject* go : std::vector<GameObject*>(m_roots)) delete go;
  m_roots.clear();
  m_systemIndex.clear();
  // Systems go last-created first; every component has released its library objects by now.
  while (!m_systems.empty()) m_systems.pop_back();
  if (s_current == this) s_current = m_previous;
}

size_t World::NextSystemId() {
  // One counter for the whole program, so an id means the same in each world.
  static size_t next = 0;
  return next++;
}

World& World::Get() {
  if (!s_current) {
    LogError("World::Get: no world exists");
    // The constructor makes this world current, so the next call finds it above and logs nothing.
    static World* fallback = new World();  // keeps callers from crashing; never reached in the game
    return *fallback;
  }
  return *s_current;
}

// [SECTION] Frame loop

void World::StepFrame(float dt) {
  World* saved = s_current;
  // Hooks that ask for World::Get must reach the world being stepped, even when another one is
  // current.
  s_current = this;
  Time::State& t = Time::s;
  // NaN fails the comparison and infinity the finite test; both become a frame of zero length, as
  // does a negative one.
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  ++t.frameCount;
  t.unscaledDeltaTime = dt;
  t.unscaledTime += dt;
  // Scaled first, capped second: a stall of 0.5 s at scale 1 and a cap of 0.1 advances game time
  // by 0.1, while unscaled time moves the full 0.5.
  float scaled = std::min(dt * t.timeScale, t.maximumDeltaTime);

  // 1. Input
  ForEachSystem([](WorldSystem* s) { s->Input(); });

  // 2. Physics steps
  t.accumulator = std::min<double>(t.accumulator + scaled, t.maximumDeltaTime);
  const double step = t.fixedDeltaTime;
  // The small tolerance runs a step that rounding left a hair short, such as 0.01999995 against
  // 0.02. The subtraction can then dip below zero, hence the clamp.
  while (t.accumulator + 1e-7 >= step) {
    t.accumulator -= step;
    if (t.accumulator < 0) t.accumulator = 0;
    t.inFixedTimeStep = true;
    t.deltaTime       = t.fixedDeltaTime;
    t.fixedTime      += t.fixedDeltaTime;
    // Inside a step, Time::time reads the physics clock; the frame's own clock is put back
    // afterwards.
    double frameTime  = t.time;
    t.time            = t.fixedTime;
    // Starts come before the tick, so a component made in the previous step has started before its
    // first FixedUpdate.
    RunPendingStarts();
    RunTicks(0);
    ForEachSystem([&](WorldSystem* s) { s->PhysicsStep(t.fixedDeltaTime); });
    ForEachSystem([](WorldSystem* s) { s->AfterPhysicsStep(); });
    ++t.physicsStepCount;
    m_routines->Resume(detail::WaitKind::PHYSICS_STEP);
    t.time            = frameTime;
    t.inFixedTimeStep = false;
  }

  // 3. Frame hooks and frame routines
  t.deltaTime = scaled;
  t.time     += scaled;
  // Repeated here for components activated during the physics steps, or in a frame that had none.
  RunPendingStarts();
  RunTicks(1);
  m_routines->ResumeFrameWaits();

  // 4. Animation pass
  ForEachSystem([](WorldSystem* s) { s->AnimationPass(); });

  // 5. Post-animation hooks
  RunTicks(2);

  // 6. Rendering, then end-of-frame routines
  ForEachSystem([](WorldSystem* s) { s->Render(); });
  m_routines->Resume(detail::WaitKind::END_OF_FRAME);
  ForEachSystem([](WorldSystem* s) { s->EndFrame(); });

  // 7. Deferred destroys, then what waited for the frame's end
  RunDeferredDestroys();
  // These run after the destroys, so they find the frame's dead objects already gone. The swap
  // means an action queued by another action waits for the next frame.
  if (!m_frameEndActions.empty()) {
    std::vector<std::function<void()>> actions;
    actions.swap(m_frameEndActions);
    for (auto& action : actions) action();
  }
  // With no world current before the call, this one stays current.
  s_current = saved ? saved : this;
}

template <class Fn>
void World::ForEachSystem(Fn&& fn) {
  // A phase may create a system (the list grows); the new one joins from the next phase.
  m_systemScratch.clear();
  // Holds plain pointers, so growth of m_systems cannot upset the walk. The list is shared by all
  // phases, so a phase must not start another one on the same world.
  for (auto& s : m_systems) m_systemScratch.push_back(s.get());
  for (size_t i = 0; i < m_systemScratch.size(); ++i) fn(m_systemScratch[i]);
}

void World::RunFor(float seconds, float dt) {
  // Measured in game time: 1 s at 0.02 is 50 frames, and the tolerance below prevents a 51st from
  // rounding. At time scale 0 the end is never reached and the guard stops the loop.
  const double end = Time::time() + seconds;
  int guard = 0;
  while (Time::time() + 1e-6 < end && guard++ < 10000000) StepFrame(dt);
}

// [SECTION] Roots

void World::AddRoot(GameObject* go, int index) {
  // A negative index means the end, as does one past it.
  if (index < 0 || index >= int(m_roots.size())) m_roots.push_back(go);
  else m_roots.insert(m_roots.begin() + index, go);
  go->m_rootListed = true;
}

void World::RemoveRoot(GameObject* go) {
  auto it = std::find(m_roots.begin(), m_roots.end(), go);
  if (it != m_roots.end()) m_roots.erase(it);
  go->m_rootListed = false;
}

// [SECTION] Activation and hooks

void World::AwakeComponent(Component* c) {
  if (c->m_awoken || c->isDestroyed()) return;
  // Set before the call, so a hook that leads back here cannot run Awake twice.
  c->m_awoken = true;
  c->Awake();
}

void World::ActivateComponent(Component* c) {
  if (c->m_activeAndEnabled || c->isDestroyed()) return;
  c->m_activeAndEnabled = true;
  c->OnEnable();
  // OnEnable may have disabled or destroyed its own component; queueing it now would bring it
  // back.
  if (!c->m_activeAndEnabled || c->isDestroyed()) return;
  // Start runs once in a lifetime, so a component enabled again goes straight back to ticking.
  if (!c->m_started) QueueStart(c);
  else AddTick(c);
}

void World::DeactivateComponent(Component* c) {
  if (!c->m_activeAndEnabled) return;
  // Cleared before the hook, so that disabling again from within OnDisable returns early.
  c->m_activeAndEnabled = false;
  RemoveTick(c);
  c->OnDisable();
}

void World::RefreshActive(GameObject* go, bool parentActive, bool runHooks) {
  bool active = parentActive && go->m_activeSelf && !go->isDestroyed();
  // An unchanged state ends the descent here, since the children's state depends on nothing else
  // above them.
  if (active == go->m_activeInHierarchy) return;
  go->m_activeInHierarchy = active;
  if (runHooks) {
    // Indices, not iterators: hooks may add components to this object.
    for (size_t i = 1; i < go->m_components.size(); ++i) {
      // Index 0 is left out because it holds the Transform.
      Component* c = go->m_components[i].get();
      if (c->isDestroyed()) continue;
      if (active) {
        AwakeComponent(c);
        if (!go->m_activeInHierarchy) return;  // a hook switched the object off again
        // A disabled component on an active object still gets Awake, only not OnEnable.
        if (c->m_enabled) ActivateComponent(c);
      } else if (c->m_activeAndEnabled) {
        DeactivateComponent(c);
      }
    }
  }
  // A copy, because hooks may reparent or add children during the walk.
  std::vector<Transform*> kids = go->m_transform->m_children;
  for (Transform* k : kids) {
    if (k->m_parent != go->m_transform) continue;  // moved by a hook
    // Passes on the object's present state, not the one computed above, in case a hook has changed
    // it.
    RefreshActive(k->gameObject(), go->m_activeInHierarchy, runHooks);
  }
}

void World::SortedActivation(const std::vector<GameObject*>& roots) {
  // Creation hooks of built hierarchies run in execution order, scene order within one order.
  std::vector<GameObject*> objects;
  std::vector<Transform*> stack;
  // Pushed in reverse so that they come off the stack in scene order, each parent ahead of its
  // children.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->m_transform);
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    objects.push_back(t->gameObject());
    for (auto it = t->m_children.rbegin(); it != t->m_children.rend(); ++it) stack.push_back(*it);
  }
  for (GameObject* go : objects) go->m_building = false;
  // Work out who is active before any hook runs.
  for (GameObject* go : objects) {
    Transform* p = go->m_transform->m_parent;
    // Parents come earlier in the list, so their flag is already settled. A parent outside the
    // built set brings its existing state.
    go->m_activeInHierarchy = go->m_activeSelf && (!p || p->gameObject()->m_activeInHierarchy);
  }
  std::vector<Component*> order;
  for (GameObject* go : objects)
    if (go->m_activeInHierarchy)
      for (size_t i = 1; i < go->m_components.size(); ++i) order.push_back(go->m_components[i].get());
  std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
    return a->m_type->executionOrder < b->m_type->executionOrder;
  });
  // An early hook may destroy components further along; a Ref lets the loop notice that where a
  // plain pointer would not.
  std::vector<Ref<Component>> refs(order.begin(), order.end());
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c || !c->m_gameObject->m_activeInHierarchy) continue;
    AwakeComponent(c);
    // Asked again because Awake may have disabled or destroyed the component, or switched its
    // object off.
    if (c->m_enabled && !c->isDestroyed() && c->m_gameObject->m_activeInHierarchy) ActivateComponent(c);
  }
}

void World::ActivateBuilt(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> live;
  for (GameObject* r : roots)
    if (r && !r->isDestroyed()) live.push_back(r);
  SortedActivation(live);
}

void World::QueueStart(Component* c) {
  // Toggling a component several times before its Start still leaves a single entry.
  if (c->m_startQueued) return;
  c->m_startQueued = true;
  m_pendingStart.push_back(c);
}

void World::RunPendingStarts() {
  // Starts queued by another Start run in the next round of the same call. The limit stops
  // components that keep creating more; the rest wait for the next call.
  for (int round = 0; round < 64 && !m_pendingStart.empty(); ++round) {
    std::vector<Component*> batch;
    batch.swap(m_pendingStart);
    std::stable_sort(batch.begin(), batch.end(), [](const Component* a, const Component* b) {
      return a->m_type->executionOrder < b->m_type->executionOrder;
    });
    for (Component* c : batch) {
      c->m_startQueued = false;
      // One disabled while waiting is dropped here and queued again by ActivateComponent when it
      // is next enabled.
      if (c->isDestroyed() || c->m_started || !c->m_activeAndEnabled) continue;
      c->m_started = true;
      c->Start();
      if (c->m_activeAndEnabled && !c->isDestroyed()) AddTick(c);
    }
  }
}

// The positions match the index taken by RunTicks: 0 physics step, 1 frame, 2 after animation.
static constexpr uint32_t kTickBits[3] = {HOOK_FIXED_UPDATE, HOOK_UPDATE, HOOK_LATE_UPDATE};

void World::AddTick(Component* c) {
  for (int k = 0; k < 3; ++k) {
    // An index of 0 or more is a place in items, -1 means not listed and -2 waiting in pending, so
    // a second call adds nothing.
    if (!(c->m_type->hooks & kTickBits[k]) || c->m_tickIndex[k] != -1) continue;
    TickList& list = m_ticks[k];
    if (list.iterating) {
      // Joins after the running pass.
      c->m_tickIndex[k] = -2;
      list.pending.push_back(c);
      continue;
    }
    // The list is kept sorted, so comparing with its last entry is enough: order 5 joining 0, 0,
    // 10 needs a sort, order 10 does not.
    bool outOfOrder = !list.items.empty() && list.items.back() &&
                      list.items.back()->m_type->executionOrder > c->m_type->executionOrder;
    c->m_tickIndex[k] = int32_t(list.items.size());
    list.items.push_back(c);
    if (outOfOrder) {
      list.dirty = true;
      CompactTicks(k);
    }
  }
}

void World::RemoveTick(Component* c) {
  for (int k = 0; k < 3; ++k) {
    TickList& list = m_ticks[k];
    int32_t idx = c->m_tickIndex[k];
    if (idx >= 0 && size_t(idx) < list.items.size() && list.items[size_t(idx)] == c) {
      // Blanked, not erased: a running pass relies on the positions of the other entries.
      // CompactTicks closes the gap later.
      list.items[size_t(idx)] = nullptr;
      list.dirty = true;
    } else if (idx == -2) {
      // Taken out of the waiting list too, or the end of the pass would add a component that has
      // just been removed.
      auto it = std::find(list.pending.begin(), list.pending.end(), c);
      if (it != list.pending.end()) list.pending.erase(it);
      auto jt = std::find(list.items.begin(), list.items.end(), c);
      if (jt != list.items.end()) { *jt = nullptr; list.dirty = true; }
    }
    c->m_tickIndex[k] = -1;
  }
}

namespace {
// A listed component is enabled, active and not destroyed: leaving any of those takes it off
// the list at once, so the pass calls without asking.
template <void (Component::*Hook)()>
void RunTickItems(const std::vector<Component*>& items) {
  const size_t n = items.size();  // joiners wait in pending until the pass ends
  for (size_t i = 0; i < n; ++i)
    if (Component* c = items[i]) (c->*Hook)();
}
}  // namespace

void World::RunTicks(int k) {
  TickList& list = m_ticks[k];
  // From here AddTick sends joiners to pending, so items cannot reallocate under the running loop.
  list.iterating = true;
  if (k == 0) RunTickItems<&Component::FixedUpdate>(list.items);
  else if (k == 1) RunTickItems<&Component::Update>(list.items);
  else RunTickItems<&Component::LateUpdate>(list.items);
  list.iterating = false;
  CompactTicks(k);
}

void World::CompactTicks(int k) {
  TickList& list = m_ticks[k];
  if (!list.pending.empty()) {
    for (Component* p : list.pending) list.items.push_back(p);
    list.pending.clear();
    list.dirty = true;
  }
  if (!list.dirty) return;
  list.items.erase(std::remove(list.items.begin(), list.items.end(), nullptr), list.items.end());
  // A lower execution order runs first, and the stable sort keeps joining order among equals.
  auto byOrder = [](const Component* a, const Component* b) { return a->m_type->executionOrder < b->m_type->executionOrder; };
  // Removals keep the order; only joiners can break it.
  if (!std::is_sorted(list.items.begin(), list.items.end(), byOrder))
    std::stable_sort(list.items.begin(), list.items.end(), byOrder);
  // Closing gaps and sorting shift the entries, so each index is written anew; joiners swap their
  // -2 for a real place here.
  for (size_t i = 0; i < list.items.size(); ++i) list.items[i]->m_tickIndex[k] = int32_t(i);
  list.dirty = false;
}

void World::TakeMovedRoots(std::vector<Transform*>& out) {
  out.clear();
  for (Transform* t : m_movedRoots) {
    if (!t) continue;
    // Taken off the list, the root is listed again by its next pose change.
    t->m_movedIndex = -1;
    out.push_back(t);
  }
  m_movedRoots.clear();
}

void World::UnlistMoved(Transform* root) {
  const int32_t i = root->m_movedIndex;
  // Blanked in place, because the other listed roots hold their own positions in this list.
  if (i >= 0 && size_t(i) < m_movedRoots.size() && m_movedRoots[size_t(i)] == root) m_movedRoots[size_t(i)] = nullptr;
  root->m_movedIndex = -1;
}

void World::Reparented(Transform* t) {
  // May run inside a phase: no scratch list (the phase walks it).
  for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->Reparented(t);
}

void World::BroadcastFocus(bool focused) {
  // Collected before any call, since a focus hook may create or destroy objects during the walk.
  std::vector<Ref<Component>> targets;
  ForEachObject([&](GameObject* go) {
    if (!go->m_activeInHierarchy) return;
    for (size_t i = 1; i < go->m_components.size(); ++i)
      if (go->m_components[i]->m_activeAndEnabled) targets.emplace_back(go->m_components[i].get());
  });
  for (auto& r : targets)
    if (Component* c = r.Get()) c->OnApplicationFocus(focused);
}

// [SECTION] Destruction

void World::MarkDestroyed(Object* o) {
  if (auto* go = dynamic_cast<GameObject*>(o)) {
    std::vector<GameObject*> subtree;
    std::vector<Transform*> stack{go->m_transform};
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      subtree.push_back(t->gameObject());
      for (Transform* k : t->m_children) stack.push_back(k);
    }
    for (GameObject* g : subtree) {
      // A descendant destroyed earlier has been detached already and has its own queue entry.
      if (g->isDestroyed()) continue;
      for (auto& c : g->m_components) {
        if (c->isDestroyed()) continue;
        c->OnEngineDetach();
        ObjectTable::Kill(c->slot());
        // Ticking stops at once, but m_activeAndEnabled stays set so that the deferred pass still
        // knows to call OnDisable.
        RemoveTick(c.get());
      }
      ObjectTable::Kill(g->slot());
    }
  } else if (auto* c = dynamic_cast<Component*>(o)) {
    c->OnEngineDetach();
    ObjectTable::Kill(c->slot());
    RemoveTick(c);
  }
  // Only the object itself is queued; its descendants are handled with it.
  m_destroyQueue.push_back(o);
}

namespace {
// The memory behind a queued pointer is still ours when its slot has not moved on.
bool StillAllocated(uint32_t slot, uint32_t generation) { return ObjectTable::Allocated(slot, generation); }
}  // namespace

void World::AtFrameEnd(std::function<void()> action) { m_frameEndActions.push_back(std::move(action)); }

void World::DestroyRootsExcept(const std::function<bool(const GameObject*)>& keep) {
  // Destroy hooks can change m_roots, so the walk uses a copy.
  const std::vector<GameObject*> roots = m_roots;
  for (GameObject* go : roots)
    if (!keep(go)) Destroy(go);
  RunDeferredDestroys();
}

void World::RunDeferredDestroys() {
  struct Entry { Object* o; uint32_t slot, gen; };
  // Objects destroyed by the hooks of one batch form the next. The limit keeps hooks that create
  // and destroy without end from hanging the frame.
  for (int round = 0; round < 64 && !m_destroyQueue.empty(); ++round) {
    std::vector<Entry> batch;
    // Slot and generation are noted while the memory is still valid. When a child and its parent
    // are both queued, freeing the parent may take the child along, and the pair then shows that
    // the pointer is stale.
    for (Object* o : m_destroyQueue) batch.push_back({o, o->slot(), o->generation()});
    m_destroyQueue.clear();
    // Hooks first for the whole batch: disabled, then destroyed.
    for (const Entry& e : batch) {
      if (!StillAllocated(e.slot, e.gen)) continue;
      if (auto* go = dynamic_cast<GameObject*>(e.o)) {
        ComponentHooksOnDestroy(go);
      } else if (auto* c = dynamic_cast<Component*>(e.o)) {
        if (c->m_activeAndEnabled) DeactivateComponent(c);
        // Cleared first, so OnDestroy runs once even if the component and its object are both in
        // the batch.
        if (c->m_awoken) { c->m_awoken = false; c->OnDestroy(); }
      }
    }
    // Roots leave the root list in one pass: one by one would be quadratic when a whole
    // scene goes.
    std::vector<GameObject*> leaving;
    for (const Entry& e : batch) {
      if (!StillAllocated(e.slot, e.gen)) continue;
      if (auto* go = dynamic_cast<GameObject*>(e.o); go && go->m_rootListed && !go->m_transform->m_parent)
        leaving.push_back(go);
    }
    // A single root is left to FreeObject, which removes it from the list by itself.
    if (leaving.size() > 1) {
      // The address order serves only the binary search: with 1,000 roots leaving, each listed
      // root costs about ten comparisons.
      std::sort(leaving.begin(), leaving.end());
      std::erase_if(m_roots, [&](GameObject* go) { return std::binary_search(leaving.begin(), leaving.end(), go); });
      // Tells FreeObject that the list needs no further search.
      for (GameObject* go : leaving) go->m_rootListed = false;
    }
    // Memory goes only after the hooks of the whole batch, so those hooks could still reach one
    // another's objects.
    for (const Entry& e : batch) {
      if (!StillAllocated(e.slot, e.gen)) continue;
      if (auto* go = dynamic_cast<GameObject*>(e.o)) FreeObject(go);
      else if (auto* c = dynamic_cast<Component*>(e.o)) FreeComponent(c);
    }
  }
}

void World::ComponentHooksOnDestroy(GameObject* root) {
  std::vector<GameObject*> objects;
  std::vector<Transform*> stack{root->m_transform};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    objects.push_back(t->gameObject());
    for (auto it = t->m_children.rbegin(); it != t->m_children.rend(); ++it) stack.push_back(*it);
  }
  // Two passes: the whole hierarchy is disabled before the first OnDestroy runs.
  for (GameObject* go : objects) {
    for (size_t i = 1; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_activeAndEnabled) DeactivateComponent(c);
    }
  }
  for (GameObject* go : objects) {
    for (size_t i = 1; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_awoken) { c->m_awoken = false; c->OnDestroy(); }
    }
    go->m_activeInHierarchy = false;
  }
}

void World::FreeComponent(Component* c) {
  // The tick lists, routines and start queue hold plain pointers, so the component has to leave
  // them all before the erase below frees it.
  RemoveTick(c);
  m_routines->StopAll(c);
  if (c->m_startQueued) {
    auto it = std::find(m_pendingStart.begin(), m_pendingStart.end(), c);
    if (it != m_pendingStart.end()) m_pendingStart.erase(it);
  }
  GameObject* go = c->m_gameObject;
  auto& list = go->m_components;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == c) {
      list.erase(it);
      ++GameObject::s_componentsVersion;
      break;
    }
  }
}

void World::FreeObject(GameObject* root) {
  std::vector<Transform*> stack{root->m_transform};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    // Clears the world's plain pointers to the components of the whole hierarchy before anything
    // is deleted.
    for (auto& c : t->gameObject()->m_components) {
      RemoveTick(c.get());
      m_routines->StopAll(c.get());
      if (c->m_startQueued) {
        auto it = std::find(m_pendingStart.begin(), m_pendingStart.end(), c.get());
        if (it != m_pendingStart.end()) m_pendingStart.erase(it);
        c->m_startQueued = false;
      }
    }
    for (Transform* k : t->m_children) stack.push_back(k);
  }
  if (Transform* p = root->m_transform->m_parent) {
    auto& kids = p->m_children;
    // The parent lives on and must not keep a pointer to the deleted child.
    kids.erase(std::find(kids.begin(), kids.end(), root->m_transform));
    root->m_transform->m_parent = nullptr;
  } else if (root->m_rootListed) {
    RemoveRoot(root);
  }
  delete root;
}

}  // namespace engine
