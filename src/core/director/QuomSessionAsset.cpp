#include "core/director/QuomSessionAsset.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

// [SECTION] Text forms

namespace property_text {

namespace {
std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole number or a float; false when the text is not a number at all.
bool ParseDouble(std::string_view text, double& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
  return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

std::string FromFloat(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string FromInt(int32_t v) { return std::to_string(v); }
std::string FromBool(bool v) { return v ? "1" : "0"; }

float ToFloat(std::string_view text) {
  double d = 0;
  // Beyond the float range counts as unreadable too.
  if (!ParseDouble(text, d) || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return 0;
  return float(d);
}

int32_t ToInt(std::string_view text) {
  double d = 0;
  // An integer may carry zero fractional digits ("3.0") or an exponent, nothing else.
  if (!ParseDouble(text, d) || d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0) return 0;
  return int32_t(d);
}

bool ToBool(std::string_view text) { return ToInt(text) != 0; }

}  // namespace property_text

// [SECTION] Creation

void QuomSessionAsset::Fields(engine::FieldVisitor& v) {
  v.Visit("disablePersistance", disablePersistance);
  v.Visit("targetsSceneAsset", targetsSceneAsset);
  v.Visit("assetName", assetName);
}

void QuomSessionAsset::Awake() {
  if (!m_sessionReferenceName.empty()) {
    engine::LogError(m_sessionReferenceName);
  } else if (targetsSceneAsset || disablePersistance) {
    std::string name = gameObject()->name() + "_" + std::to_string(sessionReferenceCounter++);
    m_sessionReferenceName = name;
    gameObject()->SetName(name);
    assetName = std::move(name);
  } else {
    m_sessionReferenceName = assetName + "_" + std::to_string(sessionReferenceCounter++);
  }
  if (autoAwake) OnAwake();
}

// [SECTION] Persistence

void QuomSessionAsset::Save(GameDirector::QuomFile& file) {
  file.serializedAssets.emplace_back(*this);
}

const std::vector<QuomProperty>& QuomSessionAsset::savedProperties() const {
  static const std::vector<QuomProperty> none;
  return none;
}

// Writing and restoring the properties are in SavedProperty.cpp.

}  // namespace quom
