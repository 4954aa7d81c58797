/*
 * Keeps one process-wide list of component type records, looked up by a name stripped of its
 * namespaces. Add shortens the name, reports a clash and stores the record; Find then scans the
 * list in order of registration. Records stay put in the deque, so pointers to them remain good as
 * more are added.
 */
#include "engine/core/Registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>

#include "engine/core/Log.h"

namespace engine {

namespace {
struct RegistryData {
  std::deque<ComponentType>          types;  // stable addresses
  std::vector<const ComponentType*>  list;
};
RegistryData& Data() {
  static RegistryData data;
  return data;
}
// Content names types without namespaces.
std::string ShortName(std::string name) {
  size_t angle = name.find('<');
  // Searching back from the angle bracket leaves template arguments whole:
  // engine::Foo<engine::Bar> becomes Foo<engine::Bar>.
  size_t cut   = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
  return cut == std::string::npos ? name : name.substr(cut + 2);
}
}  // namespace

std::string DemangledName(const std::type_info& info) {
  int status = 0;
  char* d = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? std::string(d) : std::string(info.name());
  std::free(d);
  return out;
}

uint32_t detail::NextCastId() {
  static uint32_t next = 0;
  return next++;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  for (const ComponentType* t : Data().list)
    if (t->name == name) return t;
  return nullptr;
}

const ComponentType& ComponentRegistry::Add(ComponentType type) {
  type.name = ShortName(type.name);
  RegistryData& d = Data();
  for (const ComponentType* t : d.list) {
    // A clash is only reported: the record is still added, and Find returns the earlier one.
    if (t->name == type.name && t->info != type.info)
      LogError("ComponentRegistry: two component types named " + type.name);
  }
  d.types.push_back(std::move(type));
  d.list.push_back(&d.types.back());
  return d.types.back();
}

const std::vector<const ComponentType*>& ComponentRegistry::All() { return Data().list; }

}  // namespace engine
