#include "core/save/LoadLeftovers.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "engine/core/Log.h"

namespace quom {

namespace {
struct Leftovers {
  std::vector<GameDirector::QuomFile::SerializedAsset>                                       objects;
  std::vector<std::pair<std::shared_ptr<bool>, GameDirector::QuomFile::SerializedCompanion>> companions;
  std::vector<std::string>                                                                   unreadableObjects;
  std::vector<std::string>                                                                   unreadableCompanions;
};
Leftovers& State() {
  static Leftovers state;
  return state;
}
}  // namespace

void LoadLeftovers::Clear() { State() = Leftovers(); }

void LoadLeftovers::AddObject(const QuomFile::SerializedAsset& record) { State().objects.push_back(record); }

std::shared_ptr<bool> LoadLeftovers::AddCompanion(const QuomFile::SerializedCompanion& record) {
  auto restored = std::make_shared<bool>(false);
  State().companions.emplace_back(restored, record);
  return restored;
}

void LoadLeftovers::AddUnreadable(const QuomFile& file) {
  Leftovers& state = State();
  state.unreadableObjects.insert(state.unreadableObjects.end(), file.unreadableAssets.begin(), file.unreadableAssets.end());
  state.unreadableCompanions.insert(state.unreadableCompanions.end(), file.unreadableCompanions.begin(),
                                    file.unreadableCompanions.end());
}

void LoadLeftovers::AppendTo(QuomFile& file) {
  std::unordered_set<std::string> saved;
  for (const auto& a : file.serializedAssets) saved.insert(a.sessionReferenceName);
  size_t kept = 0;
  for (const auto& record : State().objects) {
    if (!record.sessionReferenceName.empty() && !saved.insert(record.sessionReferenceName).second) continue;
    file.serializedAssets.push_back(record);
    ++kept;
  }
  for (const auto& [restored, record] : State().companions) {
    if (*restored) continue;
    file.companionAssets.push_back(record);
    ++kept;
  }
  for (const std::string& text : State().unreadableObjects) file.unreadableAssets.push_back(text);
  for (const std::string& text : State().unreadableCompanions) file.unreadableCompanions.push_back(text);
  kept += State().unreadableObjects.size() + State().unreadableCompanions.size();
  if (kept > 0)
    engine::Log("[Persistance] Wrote back " + std::to_string(kept) + " records that this run did not restore");
}

}  // namespace quom
