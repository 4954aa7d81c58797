/*
 * Shows a short message panel about a video that is loading or has failed, and hides it again
 * after a second. Instance() finds or builds the overlay, ProcessLoadingResult sets the text and
 * shows the panel, and a routine switches the panel off. The message stays in its text element
 * between showings, so a failure text remains until ResetLoadingHint puts the loading text back.
 */
#include "mobile/LoadingVideoAdsProcess.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"
#include "mobile/BrenkSdk.h"

namespace quom {

REGISTER_COMPONENT(LoadingVideoAdsProcess);

void LoadingVideoAdsProcess::Fields(engine::FieldVisitor& v) {
  v.Visit("loading_result", loading_result);
  v.Visit("loading_ads", loading_ads);
}

LoadingVideoAdsProcess* LoadingVideoAdsProcess::Instance() {
  if (LoadingVideoAdsProcess* overlay = _instance.Get()) return overlay;
  BrenkSdk* sdk = BrenkSdk::Instance();
  const engine::Template tmpl = sdk ? sdk->loadingAdPref.Get() : engine::Template();
  if (!tmpl.valid()) {
    engine::LogError("[LoadingVideoAdsProcess] the bridge's loading overlay template \"" +
                     (sdk ? sdk->loadingAdPref.name : std::string()) + "\" is missing: no loading hint");
    return nullptr;
  }
  engine::GameObject* go = engine::Instantiate(tmpl);
  // The template counts as usable only if its top object carries this component. Otherwise the new
  // object is destroyed, so that a failed attempt leaves nothing in the scene, and the next call
  // tries again.
  LoadingVideoAdsProcess* overlay = go ? go->GetComponent<LoadingVideoAdsProcess>() : nullptr;
  if (!overlay) {
    // A valid template can only have come from a bridge, so sdk is not null here.
    engine::LogError("[LoadingVideoAdsProcess] the template \"" + sdk->loadingAdPref.name + "\" has no overlay");
    if (go) engine::Destroy(go);
    return nullptr;
  }
  engine::DontDestroyOnLoad(go);
  _instance = overlay;
  return overlay;
}

// Gives an empty string when the text object or its text element is missing.
std::string LoadingVideoAdsProcess::message() const {
  engine::GameObject* go = loading_result.Get();
  engine::Text* text = go ? go->GetComponent<engine::Text>() : nullptr;
  return text ? text->text() : std::string();
}

void LoadingVideoAdsProcess::SetMessage(const std::string& text) {
  engine::GameObject* go = loading_result.Get();
  if (engine::Text* t = go ? go->GetComponent<engine::Text>() : nullptr) t->SetText(text);
  else engine::LogError("[LoadingVideoAdsProcess] the overlay has no message text");
}

void LoadingVideoAdsProcess::ProcessLoadingResult(bool isFail, bool isCn) {
  // Without a failure the text is left as it stands; isCn then has no effect.
  if (isFail) SetMessage(isCn ? kFailTextCn : kFailText);
  if (engine::GameObject* panel = loading_ads.Get()) panel->SetActive(true);
  engine::Log("[LoadingVideoAdsProcess] " + message());
  // Each showing hides the panel 1 s later; an earlier one still running hides it at its own time.
  StartRoutine(HideAfter(this));
}

void LoadingVideoAdsProcess::ResetLoadingHint() { SetMessage(kLoadingText); }

void LoadingVideoAdsProcess::DisableLoadingResult() {
  if (engine::GameObject* panel = loading_ads.Get()) panel->SetActive(false);
}

// Static and given a Ref, because the overlay may be gone when the second has passed; the routine
// then does nothing.
engine::Routine LoadingVideoAdsProcess::HideAfter(engine::Ref<LoadingVideoAdsProcess> self) {
  co_await engine::Seconds(1);
  if (LoadingVideoAdsProcess* overlay = self.Get()) overlay->DisableLoadingResult();
}

}  // namespace quom
