/*
 * Answers host calls on the desktop from a profile instead of a real phone. Load reads a JSON
 * file, ParseHostProfile turns it into a HostProfile, and the host built from it keeps that
 * profile for its whole life. Call looks a method up by kind and name: queries return a profile
 * value at once, while void methods go to Show, which sets or clears placeholder state or writes a
 * log line. A name that matches nothing yields a failed answer, so the caller always gets a
 * HostAnswer to inspect. The phone services below draw on the same profile.
 */
#include "engine/platform/SimulatedPhoneHost.h"

#include <cmath>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

#include <nlohmann/json.hpp>

namespace engine {

// [SECTION] Profile

bool ParseHostProfile(std::string_view text, HostProfile& out, std::string& outError, std::vector<std::string>* outWarnings) {
  // Parsing fills a local profile and moves it to the caller only at the end, so a false return
  // leaves out as it was.
  Json root;
  JsonLimits limits;
  // The text may be at most 64 KiB, the cap Load also gives to ReadTextFile, and nested at most 8
  // levels.
  limits.maxBytes = size_t(64) << 10;
  limits.maxDepth = 8;
  if (!ParseJson(text, root, outError, limits)) return false;
  if (!root.is_object()) {
    outError = "not a JSON object";
    return false;
  }
  HostProfile p;
  // Collects a complaint without stopping the parse; callers that pass no list lose the warnings
  // but get the same profile. A wrong noAds gives: "noAds" is not true or false; the default
  // stays.
  auto warn = [&](const std::string& key, const char* want) {
    if (outWarnings) outWarnings->push_back("\"" + key + "\" is not " + want + "; the default stays");
  };
  // An absent key is silent, but an explicit null counts as a wrong type here and warns.
  auto readBool = [&](const char* key, bool& field) {
    auto it = root.find(key);
    if (it == root.end()) return;
    if (it->is_boolean()) field = it->get<bool>();
    else warn(key, "true or false");
  };
  // Unlike readBool, null is accepted silently and means the same as an absent key: the optional
  // stays empty, which later makes the matching host call fail.
  auto readOptionalText = [&](const char* key, std::optional<std::string>& field) {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return;
    if (it->is_string()) field = it->get<std::string>();
    else warn(key, "a text or null");
  };
  readBool("noAds", p.noAds);
  readOptionalText("sdkType", p.sdkType);
  readOptionalText("serviceId", p.serviceId);
  if (auto it = root.find("analytics"); it != root.end()) {
    if (it->is_object()) {
      // The two keys are checked independently, so a bad key still lets a good channel through.
      // The iterator stays in scope in the else branch, which tells a wrong type from an absent
      // key.
      if (auto k = it->find("key"); k != it->end() && k->is_string()) p.analyticsKey = k->get<std::string>();
      else if (k != it->end()) warn("analytics.key", "a text");
      if (auto c = it->find("channel"); c != it->end() && c->is_string()) p.analyticsChannel = c->get<std::string>();
      else if (c != it->end()) warn("analytics.channel", "a text");
    } else {
      warn("analytics", "an object with key and channel");
    }
  }
  readBool("requireThreeMinutes", p.requireThreeMinutes);
  readBool("onlyPellow", p.onlyPellow);
  readBool("isCn", p.isCn);
  readBool("videoReady", p.videoReady);
  readBool("interstitialReady", p.interstitialReady);
  readBool("nativeReady", p.nativeReady);
  readBool("permissionGranted", p.permissionGranted);
  readBool("hasVibrator", p.hasVibrator);
  if (auto it = root.find("adSeconds"); it != root.end()) {
    float seconds = 0;
    // Zero is refused and 3600 is allowed. The value is added to the current time to find when a
    // video or interstitial ends, so it has to be positive.
    if (JsonToFloat(*it, seconds) && seconds > 0 && seconds <= 3600) p.adSeconds = seconds;
    else warn("adSeconds", "a number of seconds from 0 to 3600");
  }
  if (auto it = root.find("metaData"); it != root.end()) {
    if (it->is_object()) {
      for (auto& [key, value] : it->items()) {
        // Entries are judged one at a time: a number among the texts is skipped with a warning and
        // the others are kept.
        if (value.is_string()) p.metaData[key] = value.get<std::string>();
        else warn("metaData." + key, "a text");
      }
    } else {
      warn("metaData", "an object of texts");
    }
  }
  out = std::move(p);
  return true;
}

SimulatedPhoneHost::SimulatedPhoneHost(HostProfile profile) : m_profile(std::move(profile)) {}

std::shared_ptr<SimulatedPhoneHost> SimulatedPhoneHost::Load(const std::string& path) {
  std::string text, error;
  HostProfile profile;
  std::vector<std::string> warnings;
  // The parse runs only if the read succeeded, so error holds the reason of whichever step failed
  // first.
  if (!ReadTextFile(path, text, size_t(64) << 10, &error) || !ParseHostProfile(text, profile, error, &warnings)) {
    LogError("[PhoneHost] the host profile " + path + " cannot be read (" + error + "): no host, ads off");
    return nullptr;
  }
  // Warnings don't stop the load; the host starts with defaults in the fields they name.
  for (const std::string& w : warnings) LogError("[PhoneHost] host profile " + path + ": " + w);
  Log("[PhoneHost] simulated host from " + path);
  return std::make_shared<SimulatedPhoneHost>(std::move(profile));
}

// [SECTION] Calls

namespace {

// The host's void methods, by kind: what a channel SDK would show, load or close.
constexpr std::string_view kClassVoid[] = {
    "showPrivacyInGame", "showPersonalProtection", "jumpLeisureSubject", "quitGame",     "playFullVideo",
    "playVideo",         "showInterstitialAd",     "showNewInterstitialAd", "initInterAd", "loadInterstitialAd",
    "loadVideo",         "showBanner",             "closeBanner",        "loadBigNativeAd", "showBigNativeAd",
    "closeBigNativeAd",  "closeStreamBigNativeAd"};
// Kept apart from the class list because kind is part of the lookup: playVideo sent as an activity
// call is refused, and so is showSplashAd sent as a class call.
constexpr std::string_view kActivityVoid[] = {"setGameRightBtn", "showSplashAd",    "showKefu",
                                              "loadNativeIcon",  "showNativeIcon", "closeNativeIcon"};

// Taking the array by reference lets the compiler deduce its length, so names can be added to
// either list without a count to update.
template <size_t N>
bool Listed(const std::string_view (&names)[N], std::string_view method) {
  for (std::string_view n : names)
    if (n == method) return true;
  return false;
}

class SimulatedVibrator final : public Vibrator {
public:
  // Can be constant, because GetVibratorService hands out no vibrator at all when the profile has
  // none.
  bool hasVibrator() override { return true; }
  void vibrate(int64_t ms) override { Log("[PhoneHost] vibrate: " + std::to_string(ms) + " ms"); }
  void cancel() override { Log("[PhoneHost] vibration cancelled"); }
};

}  // namespace

HostAnswer SimulatedPhoneHost::Call(HostCallKind kind, std::string_view method, const std::vector<HostArg>& args) {
  const HostProfile& p = m_profile;
  auto missing = [&](const char* what) { return HostAnswer::Fail(std::string(method) + ": the host has no " + what); };
  if (kind == HostCallKind::CLASS) {
    if (method == "isNoAds") return HostAnswer::Of(p.noAds);
    // An absent channel is a failed call, not an empty text, so the caller can tell "no channel"
    // from a channel with an empty name.
    if (method == "getSdkType") return p.sdkType ? HostAnswer::Of(*p.sdkType) : missing("channel");
    if (method == "getServiceId") return p.serviceId ? HostAnswer::Of(*p.serviceId) : missing("service id");
    if (method == "requireThreeMinutes") return HostAnswer::Of(p.requireThreeMinutes);
    if (method == "getAnalysis") return HostAnswer::Of(p.analyticsKey);
    if (method == "getMetaValue") {
      // Needs exactly one argument, holding a text; any other count or type leaves tag null and
      // fails the call.
      const std::string* tag = args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
      if (!tag) return HostAnswer::Fail("getMetaValue takes one text");
      auto it = p.metaData.find(*tag);
      // An unknown tag succeeds with an empty text. Only metaData is searched, so the SDK_TYPE
      // that ApplicationMetaData adds is not found here unless metaData lists it too.
      return HostAnswer::Of(it == p.metaData.end() ? std::string() : it->second);
    }
    if (method == "isCn") return HostAnswer::Of(p.isCn);
    if (method == "onlyPellow") return HostAnswer::Of(p.onlyPellow);
    // The three readiness queries answer with the integers 1 or 0, while flags such as isNoAds
    // answer with a bool.
    if (method == "isInterReady") return HostAnswer::Of(int32_t(p.interstitialReady));
    if (method == "isVideoReady") return HostAnswer::Of(int32_t(p.videoReady));
    if (method == "isBigNativeAdReady") return HostAnswer::Of(int32_t(p.nativeReady));
    if (Listed(kClassVoid, method)) {
      // Show runs before the exit so that quitGame is still logged like the other void methods.
      Show(method, args);
      if (method == "quitGame") SystemExit(0);  // the host's own exit flow
      return HostAnswer::Void();
    }
  } else {
    if (method == "requestPermission") {
      const std::string* name = args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
      if (!name) return HostAnswer::Fail("requestPermission takes one text");
      Log("[PhoneHost] requestPermission: " + *name + (p.permissionGranted ? " granted" : " denied"));
      // The answer comes straight from the profile, whatever permission is named.
      return HostAnswer::Of(p.permissionGranted);
    }
    if (Listed(kActivityVoid, method)) {
      Show(method, args);
      return HostAnswer::Void();
    }
  }
  return HostAnswer::Fail("no such host " + std::string(kind == HostCallKind::CLASS ? "class" : "activity") +
                          " method: " + std::string(method));
}

// [SECTION] Phone services

std::optional<std::map<std::string, std::string>> SimulatedPhoneHost::ApplicationMetaData() {
  // Works on a copy, so the additions never reach the profile. emplace doesn't overwrite: if
  // metaData already has SDK_TYPE, that entry wins over sdkType.
  std::map<std::string, std::string> bundle = m_profile.metaData;
  if (m_profile.sdkType) bundle.emplace("SDK_TYPE", *m_profile.sdkType);
  if (!m_profile.analyticsChannel.empty()) bundle.emplace("ANALYTICS_CHANNEL", m_profile.analyticsChannel);
  return bundle;
}

std::shared_ptr<Vibrator> SimulatedPhoneHost::GetVibratorService(std::string_view name) {
  // Null stands both for an unknown service name and for a profile without a vibrator.
  if (name != kVibratorService || !m_profile.hasVibrator) return nullptr;
  return std::make_shared<SimulatedVibrator>();
}

void SimulatedPhoneHost::SystemExit(int code) {
  Log("[PhoneHost] exit " + std::to_string(code));
  Platform::ExitProcess(code);
}

}  // namespace engine
