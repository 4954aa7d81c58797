/*
 * Restores a companion from a save in two routines and writes her back in Save. The card routine
 * records which file name belongs to which companion instance, in a table that lives as long as
 * the process, and Save reads that table through SourceCardFilename. So a card has to be loaded
 * before saving for its name to reach the file.
 */
#include "core/standins/CompanionPersistence.h"

#include <unordered_map>

#include "core/save/SavedProperty.h"
#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
// Keyed by instance id. A second load for the same companion overwrites her entry, and Reset
// empties the table.
std::unordered_map<uint64_t, std::string>& Cards() {
  static std::unordered_map<uint64_t, std::string> cards;
  return cards;
}

// A card is a plain file name inside the card folder.
bool PlainFileName(const std::string& name) {
  // "a.png" passes; "x/a.png", "x\a.png", ".." and the empty name are refused.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}
}  // namespace

void CompanionPersistence::Reset() { Cards().clear(); }

std::string CompanionPersistence::SourceCardFilename(const Companion& companion) {
  auto it = Cards().find(companion.instanceId());
  return it == Cards().end() ? std::string() : it->second;
}

// The arguments are taken by value because the routine outlives the call that starts it and still
// needs them after the wait.
engine::Routine CompanionPersistence::LoadCompanionFromSerializedCompanion(std::string cardFilename,
                                                                           engine::Ref<Companion> companion,
                                                                           std::function<void()> onFinish) {
  if (!companion) {
    engine::LogError("[Companion] targetCompanion is null!");
    if (onFinish) onFinish();
    co_return;
  }
  co_await engine::NextFrame();  // the card loads
  if (!PlainFileName(cardFilename)) {
    engine::LogError("[Companion] Could not load card \"" + cardFilename + "\"");
  } else {
    engine::Log("[Companion] Loaded " + cardFilename);
    // She can be destroyed during the frame's wait, so the reference is resolved again here. A
    // refused name never gets this far and leaves an earlier entry as it was.
    if (Companion* c = companion.Get()) Cards()[c->instanceId()] = cardFilename;
  }
  if (onFinish) onFinish();
}

engine::Routine CompanionPersistence::InitializeCompanion(engine::Ref<Companion> companion,
                                                          std::shared_ptr<const SerializedCompanion> record,
                                                          std::function<void()> onFinish) {
  if (!record || !companion) {
    engine::LogError("[Companion] CompanionAsset is null!");
    if (onFinish) onFinish();
    co_return;
  }
  auto counter = std::make_shared<RoutineDeserializeManager>();
  companion->DeserializeProperties(record->propertiesAsset.properties, counter);
  companion->Teleport(record->propertiesAsset.transform.position, record->propertiesAsset.transform.rotation);
  while (!counter->finished() && !counter->failed && companion) co_await engine::NextFrame();
  // The wait ends when the counter finishes, when it fails or when she is gone, so only a fresh
  // lookup tells whether she can still be used.
  Companion* c = companion.Get();
  if (!c) {
    engine::LogError("[Companion] The companion went away while she was restored");
    if (onFinish) onFinish();
    co_return;
  }
  c->gameObject()->SetActive(true);
  const int32_t service = record->serviceIndex;
  // With a count of 0 no index fits this range: -1 passes silently as unemployed, while 2 or -5 is
  // logged below.
  if (service >= 0 && service < ServiceCount()) {
    // No town services exist yet to employ her.
  } else if (service != -1) {
    engine::LogError("[Companion] No town service " + std::to_string(service) + "; she stays unemployed");
  }
  // An unknown task is only logged; the restore goes on and she still joins the characters.
  if (!KnowsTask(record->activeTaskSession.taskIndex))
    engine::LogError("[Companion] Unknown task index " + std::to_string(record->activeTaskSession.taskIndex) +
                     "; she idles");
  GameDirector::characters().Add(engine::Ref<Character>(c));
  if (onFinish) onFinish();
}

void CompanionPersistence::Save(Companion& companion, GameDirector::QuomFile& file) {
  GameDirector::QuomFile::SerializedAsset asset(companion);
  // Her floor point, facing her body's forward direction flattened onto the ground.
  asset.transform.position = companion.CalculateFloorPosition();
  engine::Vector3 forward  = engine::Vector3::ProjectOnPlane(companion.transform()->forward(), engine::Vector3::up());
  // A forward of (0.6, 0.8, 0) flattens to (0.6, 0, 0) and is normalized to (1, 0, 0). If she
  // faces straight up or down almost nothing remains, and a zero vector has no direction to look
  // along, so identity is stored.
  asset.transform.rotation = forward.sqrMagnitude() > 1e-8f ? engine::Quaternion::LookRotation(forward.normalized())
                                                            : engine::Quaternion::identity();
  file.companionAssets.emplace_back(SourceCardFilename(companion), std::move(asset));
}

}  // namespace quom
