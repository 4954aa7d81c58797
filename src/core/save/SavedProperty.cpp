/*
 * Turns the saved fields of a persistable scene object into named text records and puts such
 * records back into the fields. Both directions walk the object's savedProperties() table: writing
 * asks each entry's getter for its text, and restoring looks up the record by the entry's name and
 * hands its text to the setter. Most values are set at once, while an outfit is built by a routine
 * on the director and arrives through a callback, with a shared counter telling when it is done. A
 * record that cannot be used is logged and the walk goes on with the next property.
 */
#include "core/save/SavedProperty.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/save/SceneNameIndex.h"
#include "core/standins/Outfit.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace quom {

namespace pt = property_text;

// [SECTION] Text forms

namespace property_text {

// The parts are views into the given text, so they are valid only as long as its characters are.
// Empty parts are kept and nothing is trimmed: "a,,b" gives "a", "" and "b", and "a," ends with an
// empty part.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

namespace {

// The first n parts as floats; none when there are fewer.
template <size_t N>
std::optional<std::array<float, N>> Floats(std::string_view text) {
  std::vector<std::string_view> parts = Split(text);
  if (parts.size() < N) return std::nullopt;
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = ToFloat(parts[i]);
  return out;
}

std::string Join(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    // The separator depends on the text built so far, not on a position, so it relies on the first
    // number giving some text.
    if (!out.empty()) out += ",";
    out += FromFloat(v);
  }
  return out;
}
}  // namespace

// The order of the components here must match the constructor arguments in the To functions below;
// changing one side alone would swap components when a save is read.
std::string FromColor(const engine::Color& c) { return Join({c.r, c.g, c.b, c.a}); }
std::string FromVector2(const engine::Vector2& v) { return Join({v.x, v.y}); }
std::string FromVector3(const engine::Vector3& v) { return Join({v.x, v.y, v.z}); }
std::string FromQuaternion(const engine::Quaternion& q) { return Join({q.x, q.y, q.z, q.w}); }

std::optional<engine::Color> ToColor(std::string_view text) {
  auto f = Floats<4>(text);
  if (!f) return std::nullopt;
  return engine::Color((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
}
std::optional<engine::Vector2> ToVector2(std::string_view text) {
  auto f = Floats<2>(text);
  if (!f) return std::nullopt;
  return engine::Vector2((*f)[0], (*f)[1]);
}
std::optional<engine::Vector3> ToVector3(std::string_view text) {
  auto f = Floats<3>(text);
  if (!f) return std::nullopt;
  return engine::Vector3((*f)[0], (*f)[1], (*f)[2]);
}
std::optional<engine::Quaternion> ToQuaternion(std::string_view text) {
  auto f = Floats<4>(text);
  if (!f) return std::nullopt;
  return engine::Quaternion((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
}

std::string FromIntArray(const std::vector<int32_t>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    out += FromInt(values[i]);
  }
  return out;
}

std::vector<int32_t> ToIntArray(std::string_view text) {
  std::vector<int32_t> out;
  // Split would return one empty part here, which would turn an empty array into an array of one
  // element.
  if (text.empty()) return out;
  for (std::string_view part : Split(text)) out.push_back(ToInt(part));
  return out;
}

std::string FromAssetReference(const QuomSessionAsset* asset) {
  return asset ? asset->sessionReferenceName() : std::string();
}

QuomSessionAsset* ToAssetReference(std::string_view text) {
  if (text.empty()) return nullptr;
  // Objects are found by name whether active or not; among objects of one name the first
  // persistable one counts.
  bool              found = false;
  QuomSessionAsset* asset = nullptr;
  // An active index answers the lookup in place of a scan through the scene's objects. Either way,
  // found tells whether an object has the name at all, which picks between the two messages below.
  if (const SceneNameIndex* index = SceneNameIndex::active) {
    asset = index->Find(text, found);
  } else {
    std::vector<engine::GameObject*> all = engine::GameObject::FindAll(text, /*includeInactive=*/true);
    found = !all.empty();
    // Each step overwrites asset, so when no object of this name has the component the loop ends
    // with it null.
    for (engine::GameObject* go : all)
      if ((asset = go->GetComponent<QuomSessionAsset>())) break;
  }
  if (!found) {
    engine::LogError("[PERSISTANCE] Could not dereference gameobject " + engine::ClipForLog(text));
    return nullptr;
  }
  if (!asset) engine::LogError("[PERSISTANCE] Could not find QuomSessionAsset from gameobject " + engine::ClipForLog(text));
  return asset;
}

std::vector<QuomSessionAsset*> ToAssetReferenceArray(std::string_view text) {
  std::vector<QuomSessionAsset*> out;
  if (text.empty()) return out;
  // A part that cannot be resolved still adds a null, so later elements keep their positions:
  // "Key,,Lamp" gives three elements with the middle one null.
  for (std::string_view part : Split(text)) out.push_back(ToAssetReference(part));
  return out;
}

}  // namespace property_text

// [SECTION] Table helpers

namespace saved_property_detail {
void LogUnreadable(const char* name, std::string_view text) {
  engine::LogError(std::string("[Property Value] Could not deserialize ") + name + " with value: " + engine::ClipForLog(text));
}
void LogNotFinite(const char* name, std::string_view text) {
  for (std::string_view part : pt::Split(text)) {
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    // std::from_chars accepts a leading minus but no plus, so the plus is dropped first.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), d);
    // A number too large even for a double, such as "1e999", is matched in full but reported as
    // out of range; it must count as a number here to be logged. Text such as "abc" does not.
    const bool number = end == part.data() + part.size() && !part.empty() &&
                        (ec == std::errc() || ec == std::errc::result_out_of_range);
    // "1e39" is a valid double but lies above float's largest value, about 3.4e38, hence the
    // separate range check.
    if (number && (ec != std::errc() || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))) {
      engine::LogError(std::string("[Property Value] ") + name + " holds " + engine::ClipForLog(text) +
                       ", which is no finite number; it reads as 0");
      // One message covers the whole value, however many of its parts are bad.
      return;
    }
  }
}
bool ReadsAsFiniteFloat(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // The match has to reach the end of the text, so "1,2" and "5x" fail, as does an empty text.
  // std::from_chars also reads "inf" and "nan", which the isfinite test turns down.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(d) &&
         std::fabs(d) <= double(std::numeric_limits<float>::max());
}
void LogMismatch(const char* name, std::string_view text) {
  engine::LogError(std::string("[PERSISTANCE] Could not apply property value. Mismatching type? [") + name +
                   "] val:" + engine::ClipForLog(text));
}
}  // namespace saved_property_detail

QuomProperty UnknownSavedProperty(const char* name, const char* typeName) {
  QuomProperty p{name, QuomFileAttribute::AssetStorage::UNKNOWN, {}, {}};
  p.typeName = typeName;
  return p;
}

std::vector<QuomProperty> SavedPropertyTable(const std::vector<QuomProperty>& base, std::vector<QuomProperty> own) {
  std::vector<QuomProperty> table = base;
  // Base entries come first, and records are written in table order. Names must differ across both
  // lists: restoring takes the first record of a name, so a repeated name would read the base's
  // value.
  for (QuomProperty& p : own) table.push_back(std::move(p));
  return table;
}

std::string SerializeOutfit(const Outfit* outfit) { return outfit ? outfit->Serialize() : std::string(); }

// Packs two enums into one number: an asset kind keeps its own value, and a data kind is shifted
// up by kAssetStorageCount, so data value 1 becomes kAssetStorageCount + 1. Restoring subtracts
// the same constant, so changing it alters the meaning of data records already saved.
int32_t QuomProperty::storageIndex() const {
  if (kind != QuomFileAttribute::AssetStorage::UNKNOWN) return int32_t(kind);
  if (data == QuomFileAttribute::DataStorage::UNKNOWN) return 0;
  return SerializedQuomProperty::kAssetStorageCount + int32_t(data);
}

// [SECTION] Writing

std::vector<SerializedQuomProperty> QuomSessionAsset::SerializeProperties() const {
  std::vector<SerializedQuomProperty> out;
  for (const QuomProperty& p : savedProperties()) {
    SerializedQuomProperty record;
    record.name = p.name;
    if (p.kind == QuomFileAttribute::AssetStorage::UNKNOWN && p.data == QuomFileAttribute::DataStorage::UNKNOWN) {
      engine::LogError(std::string("[QuomFileAttribute] Unknown storage type for ") +
                       (p.typeName ? p.typeName : "(unnamed type)"));
      out.push_back(std::move(record));  // only its name
      continue;
    }
    record.storageIndex = p.storageIndex();
    if (p.get) record.value = p.get(*this);
    out.push_back(std::move(record));
  }
  return out;
}

// [SECTION] Restoring

namespace {
// Among records of the same name the first wins. The pointer refers into the given vector.
const SerializedQuomProperty* FirstRecordNamed(const std::vector<SerializedQuomProperty>& records, const char* name) {
  for (const SerializedQuomProperty& r : records)
    if (r.name == name) return &r;
  return nullptr;
}

std::string StorageName(int32_t index) {
  if (auto kind = engine::EnumFromInt<QuomFileAttribute::AssetStorage>(index))
    return std::string(engine::EnumName(*kind));
  return std::to_string(index);
}
}  // namespace

void QuomSessionAsset::DeserializeProperties(const std::vector<SerializedQuomProperty>& records,
                                             const std::shared_ptr<RoutineDeserializeManager>& counter) {
  using Asset = QuomFileAttribute::AssetStorage;
  using Data  = QuomFileAttribute::DataStorage;
  // The table drives the loop, so a record whose name no property has is passed over without a
  // message.
  for (const QuomProperty& p : savedProperties()) {
    const SerializedQuomProperty* r = FirstRecordNamed(records, p.name);
    if (!r) continue;  // keeps its value

    if (r->usesAssetStorage()) {
      if (r->storageIndex < 1) {  // UNKNOWN, or a negative number from a damaged file
        engine::LogError("[Deserialization] Unhandled asset storage type: " + StorageName(r->storageIndex));
        // Entries without a clear function, such as the float and bool ones SavedProperty builds,
        // keep their value.
        if (p.clear) p.clear(*this);
        continue;
      }
      // The record must have been saved under the kind the field has now. A field that was a float
      // and is now an int32_t therefore refuses its old record and keeps its current value.
      const bool fits = p.kind != Asset::UNKNOWN && r->storageIndex == int32_t(p.kind) && p.set;
      // This has to come before the setter, since a float field's setter overwrites the value
      // whatever the text holds.
      if (fits && p.keepUnlessFinite && !saved_property_detail::ReadsAsFiniteFloat(r->value)) {
        engine::LogError("[Property Value] " + sessionReferenceName() + ": " + p.name + " holds " +
                         engine::ClipForLog(r->value) + ", which is no finite number; it keeps " + p.get(*this));
        continue;
      }
      if (fits && (p.kind == Asset::SINGLE || p.kind == Asset::COLOR || p.kind == Asset::VECTOR2 ||
                   p.kind == Asset::VECTOR3 || p.kind == Asset::QUATERNION))
        saved_property_detail::LogNotFinite(p.name, r->value);
      // The setter runs only when the kinds match. It returns false for an enum number that is no
      // member; an unreadable color or vector logs its own message and returns true, so it is not
      // reported twice.
      if (!fits || !p.set(*this, r->value)) saved_property_detail::LogMismatch(p.name, r->value);
      continue;
    }

    // Restored later: counted until the value is applied.
    const int32_t dataIndex = r->storageIndex - SerializedQuomProperty::kAssetStorageCount;
    auto data = engine::EnumFromInt<Data>(dataIndex);
    if (!data || *data != Data::OUTFIT) {
      engine::LogError("[Deserialization] Unhandled data storage type: " +
                       (data ? std::string(engine::EnumName(*data)) : std::to_string(dataIndex)));
      // A failure does not raise waiting, so finished() can be true while failed is set; a caller
      // has to look at both.
      if (counter) counter->failed = true;
      continue;
    }
    if (p.data != Data::OUTFIT || !p.setOutfit) {
      saved_property_detail::LogMismatch(p.name, r->value);
      continue;
    }
    GameDirector* director = GameDirector::instance.Get();
    if (!director) {
      engine::LogError(std::string("[Deserialization] No director to restore ") + p.name + " on");
      if (counter) counter->failed = true;
      continue;
    }
    // Raised before the routine is started, so the callback's decrement cannot come first even if
    // the outfit is ready at once.
    if (counter) ++counter->waiting;
    // The callback may run after this object is gone, so it holds a Ref and checks it instead of
    // capturing this.
    engine::Ref<QuomSessionAsset> target(this);
    auto apply = p.setOutfit;
    director->StartRoutine(Outfit::Deserialize(r->value, [target, apply, counter](std::shared_ptr<Outfit> outfit) {
      if (QuomSessionAsset* t = target.Get()) apply(*t, std::move(outfit));
      // Lowered even when the target no longer exists; otherwise finished() would never become
      // true for this load.
      if (counter) --counter->waiting;
    }));
  }
}

// The counter made here is not handed to the caller, so nobody can wait on it: plain values are
// set on return, but outfits may arrive later. The callbacks' shared pointers keep the counter
// alive until then.
void QuomSessionAsset::ApplyProperties(const std::vector<SerializedQuomProperty>& records) {
  DeserializeProperties(records, std::make_shared<RoutineDeserializeManager>());
}

}  // namespace quom
