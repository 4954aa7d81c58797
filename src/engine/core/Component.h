#pragma once
// Components and their engine hooks.

#include <cstdint>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;
struct ComponentType;

class Component : public Object {
public:
  Component();
  ~Component() override;

  GameObject*        gameObject() const { return m_gameObject; }
  Transform*         transform() const;
  const std::string& name() const;
  const ComponentType& type() const { return *m_type; }

  bool enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  // Enabled, and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return m_activeAndEnabled; }

  template <class T> T* GetComponent() const;

  // Runs the routine's first step at once, inside this call; the routine ends with this component.
  RoutineHandle StartRoutine(Routine routine);
  void          StopAllRoutines();

  // Content fields (see Fields.h); base classes first.
  virtual void Fields(FieldVisitor&) {}

  // [Hooks] in slot order. Each runs from the frame loop only.
  // Creation: once, inside instantiation or AddComponent on an active object, else at the
  // object's first activation; runs even when the component is switched off.
  virtual void Awake() {}
  // First frame: once, before the first physics step or frame hook, if enabled.
  virtual void Start() {}
  // Each physics step, before the world step.
  virtual void FixedUpdate() {}
  // Each frame.
  virtual void Update() {}
  // Each frame, after the animation pass.
  virtual void LateUpdate() {}
  // Became enabled and active in the hierarchy.
  virtual void OnEnable() {}
  // Stopped being enabled and active (also before destruction).
  virtual void OnDisable() {}
  // At the end of the frame in which it (or its object) was destroyed, if it was ever created.
  virtual void OnDestroy() {}

  // [Physics callbacks] dispatched after each world step, to the collider's object and its body's object.
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerStay(Collider*) {}
  virtual void OnTriggerExit(Collider*) {}
  virtual void OnJointBreak(float /*breakForce*/) {}

  // [Application and render callbacks]
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}

  // Engine modules release what they hold in their libraries here, at Destroy() time,
  // before the deferred hooks (a destroyed body leaves the physics world at once).
  virtual void OnEngineDetach() {}

private:
  friend class GameObject;
  friend class World;
  friend class ComponentAccess;
  friend class RoutineScheduler;
  template <class T> friend T* ComponentCast(Component* c);

  GameObject*          m_gameObject = nullptr;
  const ComponentType* m_type       = nullptr;
  bool                 m_enabled          = true;
  bool                 m_activeAndEnabled = false;
  bool                 m_awoken           = false;
  bool                 m_started          = false;
  bool                 m_startQueued      = false;
  int32_t              m_tickIndex[3]     = {-1, -1, -1};  // fixed, frame, late lists
  uint32_t             m_routines         = 0;  // unfinished routines it hosts
};

}  // namespace engine
