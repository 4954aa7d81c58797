#pragma once
// Content fields of components.
//
// A component lists its content fields once:
//   void Fields(FieldVisitor& v) override { Base::Fields(v); v.Visit("m_speed", m_speed); }
// The scene loader, template copies and DuplicateComponent all walk that list. Run-time-only
// fields are not listed and so are never copied.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class GameObject;

// Turns a GameObject named in content into the object a Ref<T> field wants (the object
// itself, or its first component of type T); nullptr when it has none.
using RefResolver = Object* (*)(GameObject* target, Object* direct);

class FieldVisitor {
public:
  virtual ~FieldVisitor() = default;

  // True while reading content into the fields (false when writing them out).
  virtual bool reading() const = 0;

  virtual void Visit(const char* name, bool& v)        = 0;
  virtual void Visit(const char* name, int32_t& v)     = 0;
  virtual void Visit(const char* name, uint32_t& v)    = 0;
  virtual void Visit(const char* name, int64_t& v)     = 0;
  virtual void Visit(const char* name, float& v)       = 0;
  virtual void Visit(const char* name, double& v)      = 0;
  virtual void Visit(const char* name, std::string& v) = 0;
  virtual void Visit(const char* name, Vector2& v)     = 0;
  virtual void Visit(const char* name, Vector3& v)     = 0;
  virtual void Visit(const char* name, Vector4& v)     = 0;
  virtual void Visit(const char* name, Quaternion& v)  = 0;  // content may give Euler degrees
  virtual void Visit(const char* name, Color& v)       = 0;
  // An object reference; 'object' is read and written through the resolver.
  virtual void VisitRef(const char* name, Object*& object, RefResolver resolve) = 0;

  // Arrays: Begin reports the element count (set by the reader); elements use name nullptr.
  virtual bool BeginArray(const char* name, size_t& count) = 0;
  virtual void EndArray()                                  = 0;
  // Nested records with their own Fields(v).
  virtual bool BeginRecord(const char* name) = 0;
  virtual void EndRecord()                   = 0;

  template <class E>
    requires std::is_enum_v<E>
  void Visit(const char* name, E& v) {
    int64_t raw = int64_t(v);
    VisitEnum(name, raw, EnumNameOf<E>);
    if constexpr (ListedEnum<E>) {
      // Checked on the full value: narrowing first would let 2^32 pass as member 0.
      if (reading() && !EnumFromInt<E>(raw)) return;
    }
    v = E(raw);
  }

  template <class T>
  void Visit(const char* name, Ref<T>& ref) {
    Object* o = ref.Get();
    VisitRef(name, o, &ResolveAs<T>);
    ref = o ? dynamic_cast<T*>(o) : nullptr;
  }

  template <class T>
    requires requires(T& t, FieldVisitor& v) { t.Fields(v); }
  void Visit(const char* name, T& record) {
    if (BeginRecord(name)) {
      record.Fields(*this);
      EndRecord();
    }
  }

  template <class T>
  void Visit(const char* name, std::vector<T>& list) {
    size_t n = list.size();
    if (!BeginArray(name, n)) return;
    if (reading()) list.resize(n);
    for (auto& element : list) Visit(nullptr, element);
    EndArray();
  }

protected:
  // Enums travel as integers; a reader also accepts a member name when the enum is listed.
  using EnumNameFn = bool (*)(int64_t value, std::string_view name, int64_t& outValue, std::string& outName);
  virtual void VisitEnum(const char* name, int64_t& value, EnumNameFn names) = 0;

private:
  template <class E>
  static bool EnumNameOf(int64_t value, std::string_view name, int64_t& outValue, std::string& outName) {
    if constexpr (ListedEnum<E>) {
      if (!name.empty()) {
        auto parsed = EnumParse<E>(name);
        if (!parsed) return false;
        outValue = int64_t(*parsed);
        return true;
      }
      outName = std::string(EnumName(E(value)));
      return true;
    } else {
      (void)value; (void)name; (void)outValue; (void)outName;
      return false;
    }
  }
  template <class T>
  static Object* ResolveAs(GameObject* target, Object* direct);
};

}  // namespace engine
