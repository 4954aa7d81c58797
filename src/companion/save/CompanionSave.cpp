// The companion's save record and the two routines that bring her back: the head model from
// her card, then her record (outfit, pose, service, behaviour) before she joins the ticks.
#include <cmath>
#include <cstdio>
#include <optional>

#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/standins/ModelCustomizer.h"
#include "companion/standins/Town.h"
#include "core/director/GameDirector.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Json.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

namespace quom {

namespace {

constexpr float kRadToDeg   = 57.29577951308232f;
constexpr float kWorldMargin = 10;  // metres beyond the static colliders that still count as the world

// The heading of a forward direction in degrees, or none when it has (almost) no horizontal part.
std::optional<float> Heading(const engine::Vector3& forward) {
  const float flat = std::hypot(forward.x, forward.z);
  if (!(flat > 1e-3f) || !std::isfinite(flat)) return std::nullopt;
  return std::atan2(forward.x, forward.z) * kRadToDeg;
}

// The heading of a rotation: where its forward points, or, for one tipped to look straight up
// or down, where its down or up points (where it faced before it tipped).
float HeadingOf(const engine::Quaternion& rotation) {
  if (auto h = Heading(rotation * engine::Vector3::forward())) return *h;
  const engine::Vector3 forward = rotation * engine::Vector3::forward();
  if (auto h = Heading(rotation * (forward.y > 0 ? engine::Vector3::down() : engine::Vector3::up()))) return *h;
  if (auto h = Heading(rotation * engine::Vector3::right())) return *h - 90;
  return 0;
}

engine::Quaternion Upright(float heading) { return engine::Quaternion::Euler(0, heading, 0); }

// A place counts as in the world when it is finite and within 10 m of the scene's static
// colliders (the ground, the walls and the out-of-bounds volumes); with none, any finite place.
bool InTheWorld(const engine::Vector3& position) {
  for (float v : {position.x, position.y, position.z})
    if (!std::isfinite(v)) return false;
  engine::World* world = engine::World::Current();
  if (!world) return true;
  bool           found = false;
  engine::Bounds bounds;
  for (engine::GameObject* root : world->rootObjects())
    for (engine::Collider* c : root->GetComponentsInChildren<engine::Collider>()) {
      if (c->isTrigger() || c->attachedRigidbody() || !c->enabled()) continue;
      const engine::Bounds b = c->bounds();
      if (b.size() == engine::Vector3::zero()) continue;  // not in the simulation yet
      if (found) bounds.Encapsulate(b);
      else bounds = b;
      found = true;
    }
  if (!found) return true;
  bounds.Expand(2 * kWorldMargin);
  const engine::Vector3 lo = bounds.min(), hi = bounds.max();
  return position.x >= lo.x && position.x <= hi.x && position.y >= lo.y && position.y <= hi.y && position.z >= lo.z &&
         position.z <= hi.z;
}

std::string Shown(const engine::Vector3& v) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
  return text;
}

}  // namespace

const std::vector<QuomProperty>& Companion::savedProperties() const {
  static const auto table = SavedPropertyTable(Character::savedProperties(), {SavedProperty("outfit", &Companion::m_outfit)});
  return table;
}

void Companion::Save(GameDirector::QuomFile& file) {
  GameDirector::QuomFile::SerializedAsset asset(*this);
  // A card that failed to load is still hers: her head model is found by it next time.
  const QuomModel*  head = headModel();
  const std::string card = !sourceCardFilename.empty() ? sourceCardFilename : head ? head->sourceCardFilename : std::string();
  if (card.empty()) engine::LogError("[Companion] " + gameObject()->name() + " has no head model; saved without a card");
  GameDirector::QuomFile::SerializedCompanion record(card, std::move(asset));
  // Her floor point and her heading only: upright, facing where her pelvis faces on the ground.
  // Lying face up or down the pelvis forward has no heading; her root's is taken.
  record.propertiesAsset.transform.position = floorPos();
  engine::Rigidbody* pelvis  = spine1RigidBody();
  std::optional<float> heading = pelvis ? Heading(pelvis->transform()->forward()) : std::nullopt;
  record.propertiesAsset.transform.rotation = Upright(heading ? *heading : HeadingOf(anchor()->rotation()));
  // Her behaviour and its session; the task tree and the passive reactions are not saved.
  if (const ActiveBehaviors* behaviours = active()) record.activeTaskSession = behaviours->SaveCurrentTask();
  record.serviceIndex = Service::GetServiceIndex(*this);
  file.companionAssets.push_back(std::move(record));
}

engine::Routine Companion::LoadCompanionFromSerializedCompanion(std::string cardFilename, engine::Ref<Companion> targetCompanion,
                                                                std::function<void()> onFinish) {
  if (!targetCompanion) {
    engine::LogError("[Companion] targetCompanion is null!");
    co_return;
  }
  targetCompanion->sourceCardFilename = cardFilename;
  auto request      = std::make_shared<ModelCustomizer::LoadCompanionFromCardRequest>();
  request->filename = cardFilename;
  request->target   = targetCompanion;
  if (GameDirector* director = GameDirector::instance.Get()) {
    engine::RoutineHandle card = director->StartRoutine(ModelCustomizer::LoadQuomModelCard(request));
    co_await card;
  } else {
    request->error = "No director to load the card " + cardFilename + " on";
    engine::LogError("[Companion] " + request->error);
  }
  if (!targetCompanion) engine::LogError("[Companion] " + (request->error.empty() ? "The companion went away" : request->error));
  else if (request->error.empty()) engine::Log("[Companion] Loaded " + cardFilename);
  if (onFinish) onFinish();
}

engine::Routine Companion::InitializeCompanion(std::shared_ptr<const GameDirector::QuomFile::SerializedCompanion> record, std::function<void()> onFinish) {
  if (!record) {
    engine::LogError("[Companion] CompanionAsset is null!");
    co_return;
  }
  const engine::Ref<Companion> self(this);
  auto manager = std::make_shared<RoutineDeserializeManager>();
  DeserializeProperties(record->propertiesAsset.properties, manager);
  // Upright whatever the record says; a place that is missing or outside the world would leave
  // her falling in the void: she comes back at the scene's respawn point instead.
  const GameDirector::TransformSave& saved = record->propertiesAsset.transform;
  const engine::Quaternion rotation = Upright(HeadingOf(saved.rotation));
  const bool placed = record->propertiesAsset.poseRead && InTheWorld(saved.position);
  engine::Vector3 spawn;
  if (!placed) {
    const GameDirector* director = GameDirector::instance.Get();
    const engine::Transform* point = director ? director->companionRespawnPoint.Get() : nullptr;
    spawn = point ? point->position() : engine::Vector3();
    const std::string who = record->propertiesAsset.sessionReferenceName.empty()
                                ? gameObject()->name() : engine::ClipForLog(record->propertiesAsset.sessionReferenceName);
    engine::LogError("[Companion] The record of " + who +
                     (record->propertiesAsset.poseRead ? " places her at " + Shown(saved.position) + ", outside the world"
                                                       : " holds no place") +
                     "; she comes back at the respawn point " + Shown(spawn));
  }
  anchor()->SetPositionAndRotation(placed ? saved.position : spawn, rotation);
  while (self && !manager->finished()) co_await engine::NextFrame();
  if (!self) co_return;
  gameObject()->SetActive(true);
  // She may have been awake already: her restored pose holds for the body too.
  if (placed) Teleport(saved.position, rotation);
  else TeleportToSpawn(spawn, rotation);

  int32_t taskIndex    = record->activeTaskSession.taskIndex;
  const int32_t service = record->serviceIndex;
  if (service >= 0 && service < Town::ServiceCount()) {
    if (Service* post = Town::GetService(service); post && post->Employ(*this)) taskIndex = post->m_targetBehavior;
  } else if (service != -1) {
    engine::LogError("[Companion] No town service " + std::to_string(service) + " to employ " + gameObject()->name() +
                     "; ignored");
  }
  if (ActiveBehaviors* behaviours = active())
    behaviours->RestoreSavedTask(taskIndex, record->activeTaskSession.properties, manager);
  while (self && !manager->finished()) co_await engine::NextFrame();
  if (!self) co_return;
  GameDirector::characters().Add(engine::Ref<Character>(this));
  engine::Log("[Companion] " + gameObject()->name() + ": " + LookSummary());
  if (onFinish) onFinish();
}

}  // namespace quom
