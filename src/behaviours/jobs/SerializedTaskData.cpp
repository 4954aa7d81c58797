/*
 * Turns a record into save entries and back by walking the table from savedProperties(), so a
 * derived class supplies only that table.
 */
#include "behaviours/jobs/SerializedTaskData.h"

namespace quom {

const std::vector<SerializedTaskData::Property>& SerializedTaskData::savedProperties() const {
  // Static because callers receive a reference that must outlive the call.
  static const std::vector<Property> none;
  return none;
}

std::vector<SerializedQuomProperty> SerializedTaskData::Serialize() const {
  std::vector<SerializedQuomProperty> out;
  for (const Property& p : savedProperties()) out.push_back({p.name, int32_t(p.kind), p.get(*this)});
  return out;
}

void SerializedTaskData::Deserialize(const std::vector<SerializedQuomProperty>& records,
                                     const std::shared_ptr<RoutineDeserializeManager>&) {
  for (const Property& p : savedProperties()) {
    for (const SerializedQuomProperty& r : records) {
      if (r.name != p.name) continue;
      // The kind is saved as its number, so renumbering the enum makes older records mismatch.
      if (r.storageIndex == int32_t(p.kind)) p.set(*this, r.value);
      else saved_property_detail::LogMismatch(p.name, r.value);
      break;
    }
  }
}

}  // namespace quom
