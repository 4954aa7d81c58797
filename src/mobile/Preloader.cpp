/*
 * Copies a list of packaged files into the data folder once, then opens the game scene. Awake
 * starts the Preload routine, which uses the Cards folder as its mark of a finished copy: if it is
 * there, the whole list is skipped. Cards are written to a staging folder and renamed at the end,
 * other files go straight to their place. A second component turns the spinner by the clock,
 * independent of the copy's progress.
 */
#include "mobile/Preloader.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/io/Request.h"
#include "engine/render/Lighting.h"

namespace quom {

REGISTER_COMPONENT(Preloader);
REGISTER_COMPONENT(PreloadLoading);

namespace {
namespace fs = std::filesystem;

const std::string kCards = "Cards";
// The shipped cards are gathered here and renamed to Cards once the copy ends, so a copy cut
// short is never taken for a finished one.
const std::string kCardsStaging = "Cards.copying";

std::string DataFolder() { return Preloader::dataFolder.empty() ? std::string(".") : Preloader::dataFolder; }
std::string AssetFolder() { return Preloader::assetFolder.empty() ? engine::Content::Root() : Preloader::assetFolder; }
}  // namespace

void Preloader::Fields(engine::FieldVisitor& v) { v.Visit("paths", paths); }

// Entries are joined to both folders, so one that could climb out of them is refused. Steps are
// compared whole: "a/../b" fails, "a..b" passes. A trailing "/" names a folder and fails too.
bool Preloader::PlainEntry(const std::string& entry) {
  if (entry.empty() || entry.front() == '/' || entry.front() == '\\' || entry.find('\0') != std::string::npos) return false;
  for (const fs::path& step : fs::path(entry))
    if (step == ".." || step == ".") return false;
  return entry.back() != '/';
}

void Preloader::Awake() {
  engine::QualitySettings::SetQualityLevel(2);
  StartRoutine(Preload());
}

engine::Routine Preloader::Preload() {
  engine::Ref<Preloader> self(this);
  const std::string data = DataFolder();
  if (engine::DirectoryExists(data + "/" + kCards)) {
    co_await engine::Seconds(0.5);
    engine::LoadSceneAsync(kGameScene);
    co_return;
  }
  const std::string staging = data + "/" + kCardsStaging;
  // With an error code the file system calls report a failure through ec instead of throwing
  // inside the routine.
  std::error_code   ec;
  if (fs::exists(staging, ec)) {
    engine::Log("[Preloader] an earlier copy of the cards was cut short: it starts again");
    // The partial copy is removed, not resumed, so the new staging folder holds files of this
    // run's list.
    fs::remove_all(staging, ec);
  }
  const std::vector<std::string> entries = paths;  // the list as it was at the start
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (!PlainEntry(entry)) {
      engine::LogError("[Preloader] entry " + std::to_string(i) + " \"" + entry +
                       "\" is not a plain relative path: left out");
      continue;
    }
    const std::string finalPath = data + "/" + entry;
    const bool        card      = entry.rfind(kCards + "/", 0) == 0;
    // For "Cards/a.png" the first 5 characters are dropped and "/a.png" is added to the staging
    // folder, giving "Cards.copying/a.png" in the data folder. An entry such as "CardsOld/a.png"
    // lacks the "Cards/" start and goes to its final path.
    const std::string target    = card ? staging + entry.substr(kCards.size()) : finalPath;
    if (engine::FileExists(finalPath)) {
      engine::Log("[Preloader] " + finalPath + " is already there: kept");
      continue;
    }
    const std::string folder = fs::path(target).parent_path().string();
    if (!folder.empty() && !engine::CreateDirectories(folder)) {
      // An entry that fails at any step is logged and left out, and the loop goes on with the
      // next.
      engine::LogError("[Preloader] cannot make the folder " + folder + ": " + entry + " left out");
      continue;
    }
    auto read = engine::Request::Get("file://" + AssetFolder() + "/" + entry);
    co_await read;
    // The scene may have dropped this component during the read; the routine then stops, without
    // the rename or the scene change.
    if (!self) co_return;
    if (!read->succeeded()) {
      engine::LogError(read->error());
      continue;
    }
    std::string error;
    if (!engine::WriteFileAtomic(target, read->text(), &error)) {
      engine::LogError("[Preloader] " + target + " cannot be written (" + error + ")");
      continue;
    }
    engine::Log("&&&&&&&&&&&&  loaded index=" + std::to_string(i));
  }
  // There is no staging folder when the list had no card to copy, and then nothing is renamed.
  if (fs::exists(staging, ec)) {
    fs::rename(staging, data + "/" + kCards, ec);
    // The game scene loads even so. As Cards is still absent, the next start clears the staging
    // folder and copies again.
    if (ec) engine::LogError("[Preloader] the copied cards cannot become " + data + "/" + kCards + ": " + ec.message());
  }
  engine::Log("**************************** Preload Success !");
  engine::LoadSceneAsync(kGameScene);
}

void PreloadLoading::Awake() { rectTransform = transform(); }

void PreloadLoading::FixedUpdate() {
  // The angle comes from the clock, not from the previous angle, so uneven updates do not make it
  // drift. At 0.3 s, 0.3 * 8 = 2.4, floored to 2, gives 90 degrees; a full turn takes one second.
  if (engine::Transform* t = rectTransform.Get())
    t->SetLocalRotation(engine::Quaternion::Euler(0, 0, 45.0f * float(std::floor(engine::Time::time() * 8))));
}

}  // namespace quom
