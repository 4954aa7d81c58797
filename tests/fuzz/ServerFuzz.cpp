// The publisher server's answers: an ad status, the build's record, and two dotted versions.
#include <string>

#include "FuzzSupport.h"
#include "mobile/ServerAnswers.h"

QUOM_FUZZ_TARGET(server) {
  quom::fuzz::Setup();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int32_t status = quom::ParseAdStatus(text);
  (void)status;
  const quom::ServerInfo info = quom::ParseServerInfo(text);
  // The answer is split at commas, so a comma inside the version would mean two items were read as
  // one.
  if (info.gameVersion && info.gameVersion->find(',') != std::string::npos) __builtin_trap();  // items never merge
  const size_t bar = text.find('|');
  const std::optional<std::string> a = std::string(text.substr(0, bar));
  // Without a bar, a is the whole text and b is absent, which is different from empty: "1.2|"
  // gives b as an empty string.
  const std::optional<std::string> b = bar == std::string_view::npos ? std::optional<std::string>() : std::string(text.substr(bar + 1));
  const int order = quom::CompareAppVersion(a, b);
  if (order < -1 || order > 3) __builtin_trap();
  // Results 2 and 3 are left out of the swap check; for the others, 1 one way must be -1 the other
  // way, and 0 stays 0.
  if (order == 1 || order == -1 || order == 0) {
    if (quom::CompareAppVersion(b, a) != (order == 0 ? 0 : -order)) __builtin_trap();  // antisymmetric
  }
  return 0;
}
