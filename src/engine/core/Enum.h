#pragma once
// Enums with name tables from one X-macro list.
//
//   #define MUSIC_LIST(X) X(NONE, 0) X(DAY_INDOOR, 1)
//   ENGINE_ENUM(Music, int, MUSIC_LIST)           // at namespace scope
//   ENGINE_ENUM_NESTED(Music, int, MUSIC_LIST)    // inside a class
//
// EnumName(v) gives the member name ("" for a value not in the list), EnumFromInt checks
// a number read from a file against the list, EnumParse reads a member name.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace engine {

template <class E, size_t N>
struct EnumTable {
  std::array<E, N>                values;
  std::array<std::string_view, N> names;
};

// The table comes from EngineEnumTable(E*), found by argument-dependent lookup, which the
// macros below define beside the enum (a hidden friend for a nested enum).
template <class E>
concept ListedEnum = std::is_enum_v<E> && requires { EngineEnumTable(static_cast<E*>(nullptr)); };

template <ListedEnum E>
struct EnumTraits {
  static constexpr auto   table  = EngineEnumTable(static_cast<E*>(nullptr));
  static constexpr size_t count  = table.values.size();
  static constexpr auto&  values = table.values;
  static constexpr auto&  names  = table.names;
};

template <ListedEnum E>
constexpr std::string_view EnumName(E v) {
  for (size_t i = 0; i < EnumTraits<E>::count; ++i)
    if (EnumTraits<E>::values[i] == v) return EnumTraits<E>::names[i];
  return {};
}

template <ListedEnum E>
constexpr bool EnumIsValid(std::underlying_type_t<E> raw) {
  for (size_t i = 0; i < EnumTraits<E>::count; ++i)
    if (static_cast<std::underlying_type_t<E>>(EnumTraits<E>::values[i]) == raw) return true;
  return false;
}

template <ListedEnum E>
constexpr std::optional<E> EnumFromInt(long long raw) {
  for (size_t i = 0; i < EnumTraits<E>::count; ++i)
    if (static_cast<long long>(EnumTraits<E>::values[i]) == raw) return EnumTraits<E>::values[i];
  return std::nullopt;
}

template <ListedEnum E>
constexpr std::optional<E> EnumParse(std::string_view name) {
  for (size_t i = 0; i < EnumTraits<E>::count; ++i)
    if (EnumTraits<E>::names[i] == name) return EnumTraits<E>::values[i];
  return std::nullopt;
}

template <ListedEnum E>
constexpr size_t EnumCount() { return EnumTraits<E>::count; }

template <ListedEnum E>
constexpr E EnumAt(size_t index) { return EnumTraits<E>::values[index]; }

}  // namespace engine

#define ENGINE_ENUM_MEMBER_(name, value) name = value,
#define ENGINE_ENUM_VALUE_(name, value) Self::name,
#define ENGINE_ENUM_NAME_(name, value) std::string_view(#name),
#define ENGINE_ENUM_ONE_(name, value) +1

#define ENGINE_ENUM_TABLE_(Name, LIST)                                                   \
  constexpr auto EngineEnumTable(Name*) {                                                \
    using Self = Name;                                                                   \
    return ::engine::EnumTable<Self, 0 LIST(ENGINE_ENUM_ONE_)>{{LIST(ENGINE_ENUM_VALUE_)}, \
                                                              {LIST(ENGINE_ENUM_NAME_)}}; \
  }

// At namespace scope.
#define ENGINE_ENUM(Name, Underlying, LIST)                 \
  enum class Name : Underlying { LIST(ENGINE_ENUM_MEMBER_) }; \
  ENGINE_ENUM_TABLE_(Name, LIST)

// Inside a class.
#define ENGINE_ENUM_NESTED(Name, Underlying, LIST)          \
  enum class Name : Underlying { LIST(ENGINE_ENUM_MEMBER_) }; \
  friend ENGINE_ENUM_TABLE_(Name, LIST)
