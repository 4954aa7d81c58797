/*
 * Turns command-line switches into the settings of a phone run. The switches are declared as
 * constants, CheckServer vets the server address, and Apply hands the values to the bridge and the
 * engine. RunsAsPhone lets other code ask for the same flag that Apply tests.
 */
#include "mobile/MobileSwitches.h"

#include "engine/app/CommandLine.h"
#include "engine/app/InputSwitches.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/SimulatedPhoneHost.h"
#include "mobile/BrenkSdk.h"

namespace quom {

namespace {
std::string CheckServer(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "file://"})
    if (url.rfind(scheme, 0) == 0 && url.size() > std::string(scheme).size()) return {};
  return "takes http://HOST:PORT, https://... or file://FOLDER, not \"" + url + "\"";
}

const engine::Flag kMobile("--mobile",
                           "runs as the phone build: platform ANDROID, the touch overlay and a simulated phone host");
const engine::Switch<std::string> kMobileHost("--mobile-host", "FILE",
                                              "the simulated phone host's profile (with --mobile; default: "
                                              "settings/mobile/host.json in the content folder)");
const engine::Switch<std::string> kAdServer("--ad-server", "URL",
                                            "the publisher's ad server: http://HOST:PORT, or file:// and a folder "
                                            "standing for it (a relative one in the content folder)",
                                            "", CheckServer);
}  // namespace

bool MobileSwitches::RunsAsPhone() { return bool(kMobile); }

void MobileSwitches::Apply() {
  // Set before the --mobile test, so the server can be chosen for a run that is not a phone run
  // too.
  if (kAdServer.given()) BrenkSdk::adServerOverride = *kAdServer;
  if (!kMobile) {
    // A host profile without --mobile is reported and ignored; the run goes on.
    if (kMobileHost.given()) engine::LogError("[PhoneHost] --mobile-host is used only with --mobile");
    return;
  }
  engine::RunAsPhone();
  const std::string profile = kMobileHost.given() ? *kMobileHost : engine::Content::Path("settings/mobile/host.json");
  // An unreadable profile leaves the phone without a host: ads off.
  engine::PhoneHost::Install(engine::SimulatedPhoneHost::Load(profile));
}

}  // namespace quom
