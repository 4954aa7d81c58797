#pragma once
// Small generic containers the game core builds on.
//
//   Set<T>         ordered, no duplicates; the director's registries (order = tick order)
//   CountedSet<T>  counts how often each member was added (overlapping water volumes ...)
//   Tuple<T1, T2>  a plain pair with the fields _1 and _2
//   WriteIfNull<T> a reference that can be written once
//
// None of them is thread-safe; all of them live on the main thread. Membership uses T's
// operator==: identity for Ref<T> and pointers, value for enum values.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quom {

// [SECTION] Set

template <class T>
class Set {
public:
  // Readable by the users, who iterate it by index (the tick loops re-read Count() before
  // every element, so members added or removed during a tick are seen or skipped).
  std::vector<T> objects;

  Set() = default;

  int32_t Count() const { return static_cast<int32_t>(objects.size()); }

  // A repeated add changes nothing, not even the position.
  void Add(const T& obj) {
    if (!Contains(obj)) objects.push_back(obj);
  }

  // Adds the elements at the indices below min(array length, length). The index is compared
  // as a float, so a fractional length admits one more element (2.5 adds three).
  void Add(std::span<const T> array, float length) {
    for (size_t i = 0; i < array.size() && static_cast<float>(i) < length; ++i) Add(array[i]);
  }
  void Add(const std::vector<T>& array, float length) { Add(std::span<const T>(array), length); }

  bool Contains(const T& obj) const { return IndexOf(obj) >= 0; }

  // Later members move up one place; a non-member changes nothing.
  void Remove(const T& obj) {
    const int32_t i = IndexOf(obj);
    if (i >= 0) objects.erase(objects.begin() + i);
  }

  const T& operator[](int32_t index) const { return objects[static_cast<size_t>(index)]; }

  int32_t IndexOf(const T& obj) const {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == obj) return static_cast<int32_t>(i);
    return -1;
  }
};

// [SECTION] CountedSet

template <class T>
class CountedSet {
public:
  // Parallel lists: objects[i] was added objectCounts[i] times (always >= 1).
  std::vector<T>       objects;
  std::vector<int32_t> objectCounts;

  CountedSet() = default;

  int32_t Count() const { return static_cast<int32_t>(objects.size()); }

  void Add(const T& obj) {
    const int32_t i = IndexOf(obj);
    if (i >= 0) {
      ++objectCounts[static_cast<size_t>(i)];
      return;
    }
    objects.push_back(obj);
    objectCounts.push_back(1);
  }

  // One add undone; the member leaves when its count reaches 0.
  void Remove(const T& obj) {
    const int32_t i = IndexOf(obj);
    if (i < 0) return;
    const size_t at = static_cast<size_t>(i);
    if (objectCounts[at] > 1) {
      --objectCounts[at];
      return;
    }
    objects.erase(objects.begin() + i);
    objectCounts.erase(objectCounts.begin() + i);
  }

  bool Contains(const T& obj) const { return IndexOf(obj) >= 0; }

  // How often obj was added and not yet removed (0 for a non-member).
  int32_t CountOf(const T& obj) const {
    const int32_t i = IndexOf(obj);
    return i < 0 ? 0 : objectCounts[static_cast<size_t>(i)];
  }

  const T& operator[](int32_t index) const { return objects[static_cast<size_t>(index)]; }

  int32_t IndexOf(const T& obj) const {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == obj) return static_cast<int32_t>(i);
    return -1;
  }
};

// [SECTION] Tuple

template <class T1, class T2>
struct Tuple {
  T1 _1;
  T2 _2;

  Tuple(T1 first, T2 second) : _1(std::move(first)), _2(std::move(second)) {}
};

// [SECTION] WriteIfNull

// The failure a second write raises: a programming mistake, not bad input.
class InvalidOperationError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// T is a reference type: a Ref<U>, a raw pointer, or anything that tests as none.
// A Ref to a destroyed object reads as none, so the holder counts as empty again.
template <class T>
class WriteIfNull {
public:
  WriteIfNull() = default;

  const T& Value() const { return value; }
  const T& ValueOrDefault() const { return value; }
  operator const T&() const { return value; }

  // Stores v while empty. Writing none into an empty holder leaves it empty.
  void SetValue(const T& v) {
    if (!IsNone(value)) throw InvalidOperationError("Cannot write value again");
    value = v;
  }
  WriteIfNull& operator=(const T& v) {
    SetValue(v);
    return *this;
  }

  bool HasValue() const { return !IsNone(value); }

  // The held value's text, or "" while empty.
  std::string ToString() const {
    if (IsNone(value)) return {};
    if constexpr (requires { std::string(value->ToString()); }) return std::string(value->ToString());
    else if constexpr (requires { std::string(value->name()); }) return std::string(value->name());
    else if constexpr (std::is_convertible_v<T, std::string_view>) return std::string(std::string_view(value));
    else return {};
  }

  T value{};

private:
  static bool IsNone(const T& v) {
    if constexpr (requires { v == nullptr; }) return v == nullptr;
    else return !static_cast<bool>(v);
  }
};

}  // namespace quom
