// Items float: a sphere of the settings' radius around the centre of mass against the top
// faces of the water boxes the item is in. While the item is in water and its body awake, a
// routine on the director damps it, lifts it by how deep it sits, carries it with currents,
// turns it toward its preferred floating pose and splashes when it hits or skims the water.
// An item that has come to rest on the water is put to sleep like one at rest on the ground;
// the routine then waits, and lifts it again once something wakes it or the water changes.
//
// [SECTION] Entering and leaving water
// [SECTION] The buoyancy routine
// [SECTION] Forces
// [SECTION] Splashes

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "core/items/WaterCurrent.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::BoxCollider;
using engine::Quaternion;
using engine::Ref;
using engine::Rigidbody;
using engine::Vector3;

REGISTER_COMPONENT(WaterCurrent);

namespace {

BoxCollider* AsWaterBox(const Item& item, engine::Collider* other) {
  if (!other || other->gameObject()->layer() != Instance::waterLayer) return nullptr;
  const auto& settings = item.settings();
  if (!settings || settings->buoyancySphereRadius == 0) return nullptr;
  if (other->kind() != engine::ColliderKind::BOX) return nullptr;
  return static_cast<BoxCollider*>(other);
}

struct SurfacePlane {
  Vector3 point;   // centre of the box's top face, world
  Vector3 normal;  // the box's up, world
};

SurfacePlane PlaneOf(const BoxCollider& box) {
  const engine::Transform* t = box.transform();
  const Vector3 topLocal = box.center() + Vector3(0, box.size().y * 0.5f, 0);
  return {t->TransformPoint(topLocal), t->up()};
}

// At rest: slower than this, with no current pushing, for kRestSteps steps in a row.
constexpr float   kRestSpeed        = 0.05f;  // m/s
constexpr float   kRestAngularSpeed = 0.1f;   // rad/s
constexpr int32_t kRestSteps        = 50;

// What a sleeping floater depends on: the water boxes' poses and sizes, and the currents.
uint64_t WaterKey(const Item& item) {
  uint64_t key = uint64_t(item.waterCurrents.Count()) * 0x9E3779B97F4A7C15ull;
  for (int32_t i = 0; i < item.waterSurfaces.Count(); ++i) {
    const BoxCollider* box = item.waterSurfaces[i].Get();
    if (!box) continue;
    const Vector3 top = box->center() + Vector3(0, box->size().y * 0.5f, 0);
    key = (key ^ box->transform()->version()) * 1099511628211ull;
    key = (key ^ uint64_t(std::llround(double(top.y) * 1e4))) * 1099511628211ull;
  }
  for (int32_t i = 0; i < item.waterCurrents.Count(); ++i)
    if (const WaterCurrent* c = item.waterCurrents[i].Get())
      key = (key ^ uint64_t(std::llround(double(c->force.sqrMagnitude()) * 1e4))) * 1099511628211ull;
  return key;
}

bool CurrentPushes(const Item& item) {
  for (int32_t i = 0; i < item.waterCurrents.Count(); ++i)
    if (const WaterCurrent* c = item.waterCurrents[i].Get(); c && c->force.sqrMagnitude() > 0) return true;
  return false;
}

}  // namespace

Character* Item::mainOwner() const {
  return m_owners.empty() ? nullptr : m_owners.front().Get();
}

// None while the item is attached: then the water moves whatever it hangs from.
Rigidbody* Item::waterBody() const { return rigidBody(); }

// [SECTION] Entering and leaving water

void Item::OnTriggerEnter(engine::Collider* other) {
  BoxCollider* box = AsWaterBox(*this, other);
  if (!box) return;
  waterSurfaces.Add(Ref<BoxCollider>(box));
  if (!buoyancyRoutine.Running()) {
    if (GameDirector* director = GameDirector::instance.Get())
      buoyancyRoutine = director->StartRoutine(BuoyancyRoutine(Ref<Item>(this)));
    else engine::LogError("[Item] No game director to float " + gameObject()->name());
  }
  if (WaterCurrent* current = other->gameObject()->GetComponent<WaterCurrent>())
    waterCurrents.Add(Ref<WaterCurrent>(current));
}

void Item::OnTriggerExit(engine::Collider* other) {
  BoxCollider* box = AsWaterBox(*this, other);
  if (!box) return;
  waterSurfaces.Remove(Ref<BoxCollider>(box));
  if (WaterCurrent* current = other->gameObject()->GetComponent<WaterCurrent>())
    waterCurrents.Remove(Ref<WaterCurrent>(current));
}

// [SECTION] The buoyancy routine
//
// One pass per physics step. It ends by itself once the item has left all water or its body
// is put to sleep by something else; the next entry starts a new one, with a fresh entry
// splash and splash timer. When the item rests on the water the routine puts it to sleep and
// waits: a wake (a touch, a grab) or a change of the water brings the lift back.

engine::Routine Item::BuoyancyRoutine(Ref<Item> self) {
  bool carried = false;
  if (Item* item = self.Get())
    carried = !(item->settings() && item->settings()->itemType == Type::CHARACTER) && item->mainOwner() != nullptr;
  bool  firstEntry    = true;
  double lastFastSplash = engine::Random::Effects().value();  // game time
  int32_t  restSteps = 0;      // steps in a row at rest
  bool     dozing    = false;  // we put the body to sleep
  uint64_t dozeWater = 0;      // the water as it was then

  for (;;) {
    Item* item = self.Get();
    if (!item) co_return;
    Rigidbody* body = item->waterBody();
    if (dozing) {
      if (body && body->IsSleeping() && item->waterSurfaces.Count() > 0) {
        if (WaterKey(*item) == dozeWater) {
          co_await engine::NextPhysicsStep();
          continue;
        }
        body->WakeUp();  // the water moved or a current changed under it
      }
      dozing    = false;
      restSteps = 0;
    }
    // Water boxes destroyed while the item was inside never report an exit.
    for (int32_t i = item->waterSurfaces.Count() - 1; i >= 0; --i) {
      Ref<BoxCollider> box = item->waterSurfaces[i];
      if (!box) while (item->waterSurfaces.Contains(box)) item->waterSurfaces.Remove(box);
    }
    for (int32_t i = item->waterCurrents.Count() - 1; i >= 0; --i) {
      Ref<WaterCurrent> current = item->waterCurrents[i];
      if (!current) while (item->waterCurrents.Contains(current)) item->waterCurrents.Remove(current);
    }
    const auto& settings = item->settings();
    if (item->waterSurfaces.Count() == 0 || !body || body->IsSleeping() || !settings) {
      item->buoyancyRoutine = {};
      co_return;
    }

    const float   radius = settings->buoyancySphereRadius;
    const Vector3 center = body->worldCenterOfMass();
    float   submerged = 0;
    Vector3 normals;
    for (int32_t i = 0; i < item->waterSurfaces.Count(); ++i) {
      const SurfacePlane plane = PlaneOf(*item->waterSurfaces[i].Get());
      const float height = Vector3::Dot(center - plane.point, plane.normal);
      submerged = std::max(submerged, std::clamp((radius - height) / (2 * radius), 0.0f, 1.0f));
      normals += plane.normal;
      if (firstEntry && i == 0) {
        firstEntry = false;
        const Vector3 v = body->velocity();
        if (v.sqrMagnitude() > 1) {
          const Vector3 onSurface = center - plane.normal * height;
          item->SplashWaterSurface(onSurface, v - plane.normal * (2 * Vector3::Dot(v, plane.normal)), v.magnitude());
          if (!(item = self.Get()) || !(body = item->waterBody())) co_return;
          lastFastSplash = engine::Time::time();  // the entry is this step's splash; no second one on top
        }
      }
    }

    item->ApplyWaterForces(body, submerged, normals);

    const double now = engine::Time::time();
    if (submerged < 1 && now - lastFastSplash > 0.1f && !carried) {
      lastFastSplash = now;
      const Vector3 v = body->velocity();
      if (v.sqrMagnitude() > 1) {
        item->SplashWaterSurface(center, v, v.magnitude());
        if (!(item = self.Get()) || !(body = item->waterBody())) co_return;
      }
    }

    item->ApplyRotationalWaterForces(body, submerged);

    const bool still = body->velocity().sqrMagnitude() < kRestSpeed * kRestSpeed &&
                       body->angularVelocity().sqrMagnitude() < kRestAngularSpeed * kRestAngularSpeed &&
                       !CurrentPushes(*item) && !carried;
    restSteps = still ? restSteps + 1 : 0;
    if (restSteps >= kRestSteps) {
      body->Sleep();
      dozing    = true;
      dozeWater = WaterKey(*item);
    }
    co_await engine::NextPhysicsStep();
  }
}

// [SECTION] Forces

void Item::ApplyWaterForces(Rigidbody* active, float maxSubmerged, const Vector3& buoyancyForce) {
  if (!active || !settings()) return;
  const float s = maxSubmerged;
  Vector3 v = active->velocity();
  v.x *= 1 - 0.02f * s;
  v.z *= 1 - 0.02f * s;
  v.y *= 1 - 0.2f * s;
  active->SetVelocity(v);

  const int32_t currents = waterCurrents.Count();
  if (currents > 0) {
    Vector3 push;
    for (int32_t i = 0; i < currents; ++i)
      if (WaterCurrent* c = waterCurrents[i].Get()) push += c->force;
    active->AddForce(push * (s / float(currents)), engine::ForceMode::Force);
  }
  const int32_t surfaces = std::max<int32_t>(1, waterSurfaces.Count());
  const float   lift     = -engine::Physics::gravity().y * settings()->buoyancyStrength * s / float(surfaces);
  active->AddForce(buoyancyForce * lift, engine::ForceMode::Force);
}

void Item::ApplyRotationalWaterForces(Rigidbody* active, float maxSubmerged) {
  if (!active || !settings()) return;
  active->SetAngularVelocity(active->angularVelocity() * (1 - 0.05f * maxSubmerged));
  const Vector3 e = settings()->buoyancyEuler;
  if (e.sqrMagnitude() < 1e-10f) return;

  const engine::Transform* t = transform();
  Quaternion wanted;
  if (std::fabs(e.z) != 1.0f) {
    const Vector3 f = t->forward();
    wanted = Quaternion::LookRotation(Vector3(f.x, 0.001f, f.z), e);
  } else {
    // Lying on its side: look along the flattened right, then turn onto the side.
    const Vector3 r = t->right();
    wanted = Quaternion::LookRotation(Vector3(r.x, 0.001f, r.z), Vector3::up() * e.z) * Quaternion::Euler(90, 0, 90);
  }
  const Quaternion d = wanted * Quaternion::Inverse(t->rotation());
  active->AddTorque(Vector3(d.x, d.y, d.z) * (d.w * maxSubmerged), engine::ForceMode::VelocityChange);
}

// [SECTION] Splashes

void Item::SplashWaterSurface(const Vector3& surfacePos, const Vector3& splashDir, float speed) {
  if (GameDirector* director = GameDirector::instance.Get(); director && splashDir.sqrMagnitude() > 1e-10f)
    director->SplashWaterFXAt(5, surfacePos, Quaternion::LookRotation(splashDir, Vector3::up()), speed * 0.1f, speed * 0.5f);
  const auto& s = settings();
  if (!s || !s->splashSounds) return;
  SoundManager* pool = SoundManager::main.Get();
  if (!pool) return;
  auto handle = pool->RequestHandle(transform()->position(), nullptr);
  handle->PlayOneShot(s->splashSounds->GetRandomAudioClip());
}

}  // namespace quom
