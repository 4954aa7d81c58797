/*
 * Turns a card file name into a decoded head model and puts it on a companion. The request routine
 * waits a frame, then has the loader check the name, map "x.png" to "models/x.json", read it and
 * decode it. A null model signals failure and the reason travels in the error string, which
 * nothing here clears on success, so a request should start with it empty.
 */
#include "companion/standins/ModelCustomizer.h"

#include <nlohmann/json.hpp>

#include "companion/Companion.h"
#include "companion/save/ContentJson.h"
#include "engine/core/Files.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
constexpr size_t kMaxModelBytes = size_t(1) << 20;
constexpr std::string_view kCardSuffix = ".png";

// A card is a plain file name ending in ".png": no folders, nothing hidden.
bool PlainCardName(const std::string& name) {
  // The size must exceed the suffix, so ".png" alone fails and the stem cut from the name is never
  // empty. Without separators the stem names an entry directly in models/.
  return name.size() > kCardSuffix.size() && name.ends_with(kCardSuffix) && name.front() != '.' &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}
}  // namespace

std::shared_ptr<QuomModel> ModelCustomizer::LoadBuiltInCard(const std::string& filename, ModelBuildSettings& settings,
                                                            std::string& error) {
  if (!PlainCardName(filename)) {
    error = "Could not load card \"" + filename + "\": not a card file name";
    return nullptr;
  }
  const std::string stem = filename.substr(0, filename.size() - kCardSuffix.size());
  const std::string path = engine::Content::Path("models/" + stem + ".json");
  if (!engine::FileExists(path)) {
    error = "Could not load card \"" + filename + "\": no such card";
    return nullptr;
  }
  engine::Json json;
  if (!ReadContentJson(path, "[QuomModel]", kMaxModelBytes, json)) {
    error = "Could not load card \"" + filename + "\": unreadable";
    return nullptr;
  }
  auto model = QuomModel::Decode(json, filename, settings);
  if (!model) {
    error = "Could not load card \"" + filename + "\": not a head model";
    return nullptr;
  }
  model->name               = stem;
  model->sourceCardFilename = filename;
  return model;
}

engine::Routine ModelCustomizer::LoadQuomModelCard(std::shared_ptr<LoadCompanionFromCardRequest> request) {
  if (!request) co_return;
  co_await engine::NextFrame();  // the card loads
  ModelBuildSettings mbs;
  std::shared_ptr<QuomModel> model = LoadBuiltInCard(request->filename, mbs, request->error);
  if (!model) {
    engine::LogError("[ModelCustomizer] " + request->error);
    co_return;
  }
  // Looked up only after the wait, since the companion may be destroyed during that frame.
  Companion* target = request->target.Get();
  if (!target) {
    request->error = "The companion went away while her card \"" + request->filename + "\" loaded";
    co_return;
  }
  // The settings go along because Decode puts the spheres and hat pose there, not on the model.
  target->SetHeadModel(std::move(model), mbs);
}

}  // namespace quom
