// The companion's save record and the two routines that bring her back: the head model from
// her card, then her record (outfit, pose, service, behaviour) before she joins the ticks.
#include <cmath>

#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/standins/ModelCustomizer.h"
#include "companion/standins/Town.h"
#include "core/director/GameDirector.h"
#include "core/foundations/Tools.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace quom {

const std::vector<QuomProperty>& Companion::savedProperties() const {
  static const auto table = SavedPropertyTable(Character::savedProperties(), {SavedProperty("outfit", &Companion::m_outfit)});
  return table;
}

void Companion::Save(GameDirector::QuomFile& file) {
  GameDirector::QuomFile::SerializedAsset asset(*this);
  const QuomModel* head = headModel();
  if (!head) engine::LogError("[Companion] " + gameObject()->name() + " has no head model; saved without a card");
  GameDirector::QuomFile::SerializedCompanion record(head ? head->sourceCardFilename : std::string(), std::move(asset));
  // Her floor point, upright, facing where her pelvis faces on the ground; lying on her back
  // (no flat forward) she keeps her root's heading.
  record.propertiesAsset.transform.position = floorPos();
  engine::Rigidbody* pelvis = spine1RigidBody();
  engine::Vector3 forward   = Tools::FlatForward(pelvis ? pelvis->transform()->forward() : transform()->forward());
  if (forward.sqrMagnitude() < 1e-8f) forward = Tools::FlatForward(anchor()->forward());
  record.propertiesAsset.transform.rotation =
      forward.sqrMagnitude() < 1e-8f ? engine::Quaternion::identity() : engine::Quaternion::LookRotation(forward, engine::Vector3::up());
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
  anchor()->SetPositionAndRotation(record->propertiesAsset.transform.position, record->propertiesAsset.transform.rotation);
  while (self && !manager->finished()) co_await engine::NextFrame();
  if (!self) co_return;
  gameObject()->SetActive(true);
  // She may have been awake already: her restored pose holds for the body too.
  Teleport(record->propertiesAsset.transform.position, record->propertiesAsset.transform.rotation);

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
