#pragma once
// Saved property values: the text form of every kind, the counter of values restored later,
// and builders that make a property table entry from a field.
//
//   const std::vector<QuomProperty>& Lantern::savedProperties() const {
//     static const auto table = SavedPropertyTable(Item::savedProperties(), {
//         SavedProperty("on", &Lantern::m_on)});
//     return table;
//   }
//
// The kind follows from the field's type (float SINGLE, int32_t INT32, bool BOOLEAN, std::string
// STRING, Color, Vector2, Vector3, Quaternion, Ref<T> of a persistable T, vectors of those
// references or of int32_t, std::shared_ptr<Outfit> OUTFIT); saved enums name their kind with
// SavedEnumProperty.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/director/QuomSessionAsset.h"
#include "engine/core/Enum.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace quom {

// Counts the values of one load that are still being restored. Shared by everyone the load
// waits for: whoever starts a restoration raises `waiting` and lowers it when it completes.
struct RoutineDeserializeManager {
  int32_t waiting = 0;
  bool    failed  = false;  // a restoration could not start
  bool    finished() const { return waiting == 0; }
};

namespace property_text {

// The parts of a text between commas (the empty text is one empty part).
std::vector<std::string_view> Split(std::string_view text);

// Parts joined by "," without spaces. Reading splits at ","; a missing part fails the whole
// conversion, extra parts are ignored, and a part that is not a number reads as 0.
std::string FromColor(const engine::Color& c);
std::string FromVector2(const engine::Vector2& v);
std::string FromVector3(const engine::Vector3& v);
std::string FromQuaternion(const engine::Quaternion& q);
std::optional<engine::Color>      ToColor(std::string_view text);
std::optional<engine::Vector2>    ToVector2(std::string_view text);
std::optional<engine::Vector3>    ToVector3(std::string_view text);
std::optional<engine::Quaternion> ToQuaternion(std::string_view text);

// The empty text is the empty array.
std::string          FromIntArray(const std::vector<int32_t>& values);
std::vector<int32_t> ToIntArray(std::string_view text);

// A reference is the object's session name; "" is none.
std::string FromAssetReference(const QuomSessionAsset* asset);
// The scene object of exactly that name (active or not) with a persistable component; none
// (logged) when there is no such object.
QuomSessionAsset* ToAssetReference(std::string_view text);

// The first element's name if it is present, then "," and the name of every later element that
// is present: a leading none keeps an empty first part, later nones are left out.
template <class T>
std::string FromAssetReferenceArray(const std::vector<engine::Ref<T>>& refs) {
  std::string out;
  for (size_t i = 0; i < refs.size(); ++i) {
    const T* asset = refs[i].Get();
    if (i == 0) {
      if (asset) out += asset->sessionReferenceName();
    } else if (asset) {
      out += ",";
      out += asset->sessionReferenceName();
    }
  }
  return out;
}
// One element per part; an empty part is none. The empty text is the empty array.
std::vector<QuomSessionAsset*> ToAssetReferenceArray(std::string_view text);

}  // namespace property_text

// Outfit.Serialize, or "" for no outfit.
std::string SerializeOutfit(const Outfit* outfit);

namespace saved_property_detail {
void LogUnreadable(const char* name, std::string_view text);
void LogMismatch(const char* name, std::string_view text);
// A number part that reads but is no finite float ("NaN", "inf", "1e39") is saved state that
// quietly became 0: said with the property's name.
void LogNotFinite(const char* name, std::string_view text);
// The whole text (spaces around it aside) is one finite number in float's range.
bool ReadsAsFiniteFloat(std::string_view text);

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<engine::Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsRefVector : std::false_type {};
template <class T> struct IsRefVector<std::vector<engine::Ref<T>>> : std::true_type { using Target = T; };

template <class T>
T* AsTarget(QuomSessionAsset* asset, const char* name, std::string_view text) {
  if (!asset) return nullptr;
  T* typed = dynamic_cast<T*>(asset);
  if (!typed) LogMismatch(name, text);
  return typed;
}
}  // namespace saved_property_detail

// A table entry for a field of the class C.
template <class C, class T>
QuomProperty SavedProperty(const char* name, T C::*field) {
  namespace pt = property_text;
  namespace d  = saved_property_detail;
  using Kind   = QuomFileAttribute::AssetStorage;
  auto self  = [](QuomSessionAsset& a) -> C& { return static_cast<C&>(a); };
  auto cself = [](const QuomSessionAsset& a) -> const C& { return static_cast<const C&>(a); };
  QuomProperty p{name, Kind::UNKNOWN, {}, {}};
  if constexpr (std::is_same_v<T, float>) {
    p.kind = Kind::SINGLE;
    p.get  = [=](const QuomSessionAsset& a) { return pt::FromFloat(cself(a).*field); };
    p.set  = [=](QuomSessionAsset& a, std::string_view t) { self(a).*field = pt::ToFloat(t); return true; };
  } else if constexpr (std::is_same_v<T, bool>) {
    p.kind = Kind::BOOLEAN;
    p.get  = [=](const QuomSessionAsset& a) { return pt::FromBool(cself(a).*field); };
    p.set  = [=](QuomSessionAsset& a, std::string_view t) { self(a).*field = pt::ToBool(t); return true; };
  } else if constexpr (std::is_same_v<T, int32_t>) {
    p.kind = Kind::INT32;
    p.get  = [=](const QuomSessionAsset& a) { return pt::FromInt(cself(a).*field); };
    p.set  = [=](QuomSessionAsset& a, std::string_view t) { self(a).*field = pt::ToInt(t); return true; };
  } else if constexpr (std::is_same_v<T, std::string>) {
    p.kind  = Kind::STRING;
    p.get   = [=](const QuomSessionAsset& a) { return cself(a).*field; };
    p.set   = [=](QuomSessionAsset& a, std::string_view t) { self(a).*field = std::string(t); return true; };
    p.clear = [=](QuomSessionAsset& a) { (self(a).*field).clear(); };
  } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
    p.kind  = Kind::INT32_ARRAY;
    p.get   = [=](const QuomSessionAsset& a) { return pt::FromIntArray(cself(a).*field); };
    p.set   = [=](QuomSessionAsset& a, std::string_view t) { self(a).*field = pt::ToIntArray(t); return true; };
    p.clear = [=](QuomSessionAsset& a) { (self(a).*field).clear(); };
  } else if constexpr (std::is_same_v<T, engine::Color> || std::is_same_v<T, engine::Vector2> ||
                       std::is_same_v<T, engine::Vector3> || std::is_same_v<T, engine::Quaternion>) {
    // An unreadable text leaves the value as it was (the failure is logged).
    auto apply = [=](QuomSessionAsset& a, std::string_view t, auto parsed) {
      if (parsed) self(a).*field = *parsed;
      else d::LogUnreadable(name, t);
      return true;
    };
    if constexpr (std::is_same_v<T, engine::Color>) {
      p.kind = Kind::COLOR;
      p.get  = [=](const QuomSessionAsset& a) { return pt::FromColor(cself(a).*field); };
      p.set  = [=](QuomSessionAsset& a, std::string_view t) { return apply(a, t, pt::ToColor(t)); };
    } else if constexpr (std::is_same_v<T, engine::Vector2>) {
      p.kind = Kind::VECTOR2;
      p.get  = [=](const QuomSessionAsset& a) { return pt::FromVector2(cself(a).*field); };
      p.set  = [=](QuomSessionAsset& a, std::string_view t) { return apply(a, t, pt::ToVector2(t)); };
    } else if constexpr (std::is_same_v<T, engine::Vector3>) {
      p.kind = Kind::VECTOR3;
      p.get  = [=](const QuomSessionAsset& a) { return pt::FromVector3(cself(a).*field); };
      p.set  = [=](QuomSessionAsset& a, std::string_view t) { return apply(a, t, pt::ToVector3(t)); };
    } else {
      p.kind = Kind::QUATERNION;
      p.get  = [=](const QuomSessionAsset& a) { return pt::FromQuaternion(cself(a).*field); };
      p.set  = [=](QuomSessionAsset& a, std::string_view t) { return apply(a, t, pt::ToQuaternion(t)); };
    }
  } else if constexpr (d::IsRef<T>::value) {
    using Target = typename d::IsRef<T>::Target;
    static_assert(std::is_base_of_v<QuomSessionAsset, Target>, "saved references name persistable objects");
    p.kind  = Kind::QUOM_SESSION_ASSET;
    p.get   = [=](const QuomSessionAsset& a) { return pt::FromAssetReference((cself(a).*field).Get()); };
    p.set   = [=](QuomSessionAsset& a, std::string_view t) {
      self(a).*field = t.empty() ? nullptr : d::AsTarget<Target>(pt::ToAssetReference(t), name, t);
      return true;
    };
    p.clear = [=](QuomSessionAsset& a) { self(a).*field = nullptr; };
  } else if constexpr (d::IsRefVector<T>::value) {
    using Target = typename d::IsRefVector<T>::Target;
    static_assert(std::is_base_of_v<QuomSessionAsset, Target>, "saved references name persistable objects");
    p.kind  = Kind::QUOM_SESSION_ASSET_ARRAY;
    p.get   = [=](const QuomSessionAsset& a) { return pt::FromAssetReferenceArray(cself(a).*field); };
    p.set   = [=](QuomSessionAsset& a, std::string_view t) {
      T refs;
      for (QuomSessionAsset* asset : pt::ToAssetReferenceArray(t))
        refs.push_back(engine::Ref<Target>(d::AsTarget<Target>(asset, name, t)));
      self(a).*field = std::move(refs);
      return true;
    };
    p.clear = [=](QuomSessionAsset& a) { (self(a).*field).clear(); };
  } else if constexpr (std::is_same_v<T, std::shared_ptr<Outfit>>) {
    p.data      = QuomFileAttribute::DataStorage::OUTFIT;
    p.get       = [=](const QuomSessionAsset& a) { return SerializeOutfit((cself(a).*field).get()); };
    p.setOutfit = [=](QuomSessionAsset& a, std::shared_ptr<Outfit> outfit) { self(a).*field = std::move(outfit); };
  } else {
    static_assert(sizeof(T) == 0, "no saved kind for this field type; use SavedEnumProperty for enums");
  }
  return p;
}

// A saved enum: written as its integer; a value that is not a member is refused (logged as a
// type mismatch) and the property keeps its value.
template <class C, engine::ListedEnum E>
QuomProperty SavedEnumProperty(const char* name, E C::*field, QuomFileAttribute::AssetStorage kind) {
  return {name, kind,
          [=](const QuomSessionAsset& a) {
            return property_text::FromInt(int32_t(static_cast<const C&>(a).*field));
          },
          [=](QuomSessionAsset& a, std::string_view t) {
            auto v = engine::EnumFromInt<E>(property_text::ToInt(t));
            if (!v) return false;
            static_cast<C&>(a).*field = *v;
            return true;
          }};
}

// A property of a type that has no saved kind: saved as a record with only its name (logged).
QuomProperty UnknownSavedProperty(const char* name, const char* typeName);

// The base's table followed by the class's own entries.
std::vector<QuomProperty> SavedPropertyTable(const std::vector<QuomProperty>& base, std::vector<QuomProperty> own);

}  // namespace quom
