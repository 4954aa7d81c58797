// The publisher server's ad status and its record of this build, fetched once per run.
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/Request.h"
#include "mobile/BrenkSdk.h"
#include "mobile/XDialog.h"
#include "mobile/ServerAnswers.h"

namespace quom {

namespace {
constexpr size_t kServerAnswerCap = size_t(64) << 10;  // a status or record is a few bytes

double Positive(float seconds) { return std::isfinite(seconds) && seconds > 0 ? double(seconds) : 5.0; }
}  // namespace

// The record's version must equal this build's as text. EnterServiceTestMode moves the status from
// 1 to 4, so after it this answers false and serviceTestBegan holds the fact.
bool BrenkSdk::IsServiceTest() const {
  return serviceControl() && serviceAdStatus == 1 && serviceGameVersion && *serviceGameVersion == getAppVersion() &&
         serviceIsAdTest;
}

std::string BrenkSdk::ServerAddress() const {
  std::string address = adServerOverride.empty() ? m_serverAddress : adServerOverride;
  while (!address.empty() && address.back() == '/') address.pop_back();
  // A file folder without a leading "/" lies in the content folder.
  if (address.rfind("file://", 0) == 0 && address.size() > 7 && address[7] != '/')
    address = "file://" + engine::Content::Path(address.substr(7));
  return address;
}

engine::RequestOptions BrenkSdk::ServerOptions() const {
  engine::RequestOptions options;
  options.connectTimeoutSeconds = Positive(m_serverConnectTimeout);
  options.readTimeoutSeconds    = Positive(m_serverReadTimeout);
  options.maxBodyBytes          = kServerAnswerCap;
  return options;
}

void BrenkSdk::EnterServiceTestMode() {
  serviceTestBegan = true;
  serviceAdStatus  = 4;
  if (!gameObject()->GetComponent<XDialog>()) gameObject()->AddComponent<XDialog>();
  engine::Log("[BrenkSdk] service-test mode: the build is an ad test of version " + getAppVersion());
}

engine::Routine BrenkSdk::GetServiceAdStatus() {
  if (!serviceControl()) co_return;
  // The component can be destroyed while a request is awaited, so self is tested after each wait
  // before a member is touched.
  engine::Ref<BrenkSdk> self(this);
  const std::string id      = *serviceId;
  const std::string address = ServerAddress();
  const engine::RequestOptions options = ServerOptions();
  // The id comes from outside: encoded, it stays one path segment whatever it holds.
  const std::string segment = engine::PercentEncodeSegment(id);

  const std::string statusPath = "/game/getAdEnable/" + segment + "/" + engine::PercentEncodeSegment(getAppVersion());
  std::shared_ptr<engine::Request> status = engine::Request::Get(address + statusPath, options);
  co_await *status;
  if (!self) co_return;
  if (status->succeeded()) {
    const std::string body = std::string(TrimSpace(status->text()));
    engine::Log("fuwuqi_id = " + id + "    getAdEnable=" + engine::ClipForLog(body, 80));
    // An answer that is not a whole number turns the status into -1, whereas a failed request
    // leaves it as it was. Either way the record is requested next.
    serviceAdStatus = ParseAdStatus(body);
  } else {
    engine::LogError("[BrenkSdk] server request " + statusPath + " failed: " + status->error() + "; the status stays " +
                     std::to_string(serviceAdStatus));
  }

  const std::string infoPath = "/game/getInfo/" + segment;
  std::shared_ptr<engine::Request> info = engine::Request::Get(address + infoPath, options);
  co_await *info;
  if (!self) co_return;
  if (!info->succeeded()) {
    engine::LogError("[BrenkSdk] server request " + infoPath + " failed: " + info->error());
    co_return;
  }
  const std::string body = std::string(TrimSpace(info->text()));
  engine::Log("serviceId=" + id + "    getInfo=" + engine::ClipForLog(body, 80));
  const ServerInfo record = ParseServerInfo(body);
  // A field the answer lacks keeps its earlier value.
  if (record.gameVersion) serviceGameVersion = record.gameVersion;
  if (record.isAdTest) serviceIsAdTest = *record.isAdTest;
  // Needs the status from the first answer and the record from the second, so it comes last; a
  // failed record request returns before it.
  if (IsServiceTest()) EnterServiceTestMode();
}

}  // namespace quom
