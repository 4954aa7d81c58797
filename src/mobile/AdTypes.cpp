#include "mobile/AdTypes.h"

#include <cctype>

namespace quom {

namespace {
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

bool ParseBoolWord(std::string_view text, bool& out) {
  text = Trimmed(text);
  if (EqualsNoCase(text, "true")) out = true;
  else if (EqualsNoCase(text, "false")) out = false;
  else return false;
  return true;
}

std::map<std::string, std::string> SdkInfo::toDict() const {
  return {{"sdkType", std::string(engine::EnumName(sdkType))}, {"noAd", noAd ? "True" : "False"}};
}

SdkInfo SdkInfo::toSdkInfo(const std::map<std::string, std::string>& dict) {
  SdkInfo info;
  if (auto it = dict.find("sdkType"); it != dict.end())
    if (auto type = engine::EnumParse<AdSdkType>(it->second)) info.sdkType = *type;
  if (auto it = dict.find("noAd"); it != dict.end()) ParseBoolWord(it->second, info.noAd);
  return info;
}

void SdkInfo::Fields(engine::FieldVisitor& v) {
  v.Visit("sdkType", sdkType);
  v.Visit("noAd", noAd);
}

void CommonCheatAd::Fields(engine::FieldVisitor& v) {
  if (v.reading()) {
    // A name that is missing or no member leaves these as they are: no member.
    sdkType = AdSdkType(-1);
    adType  = AdType(-1);
  }
  v.Visit("sdkType", sdkType);
  v.Visit("adType", adType);
  v.Visit("timeInterval", timeInterval);
}

bool CommonCheatAd::named() const { return !engine::EnumName(sdkType).empty() && !engine::EnumName(adType).empty(); }

}  // namespace quom
