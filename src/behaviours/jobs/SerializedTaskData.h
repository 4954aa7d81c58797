#pragma once
// Base of the active behaviours' session records: what a behaviour keeps while it is current.
// The marked properties of the current behaviour's record are saved with the companion and
// restored before that behaviour is made current again at the load.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/SavedProperty.h"
#include "engine/core/Object.h"

namespace quom {

struct RoutineDeserializeManager;

class SerializedTaskData {
public:
  // One marked property: its name, kind and text forms.
  struct Property {
    const char*                                                 name;
    QuomFileAttribute::AssetStorage                             kind;
    std::function<std::string(const SerializedTaskData&)>       get;
    std::function<void(SerializedTaskData&, std::string_view)>  set;
  };

  virtual ~SerializedTaskData() = default;

  // The record's marked properties, in declaration order (none here).
  virtual const std::vector<Property>& savedProperties() const;

  // Every marked property as a save record, in table order.
  std::vector<SerializedQuomProperty> Serialize() const;
  // Restores marked properties by name (the first record of a name wins, unknown names are
  // ignored, a record of another kind is logged and leaves the value). All kinds here are
  // applied at once, so the counter never waits for them.
  void Deserialize(const std::vector<SerializedQuomProperty>& records,
                   const std::shared_ptr<RoutineDeserializeManager>& counter);

  // A saved reference to a persistable object, by its session name ("" none).
  template <class C, class T>
  static Property AssetProperty(const char* name, engine::Ref<T> C::*field) {
    static_assert(std::is_base_of_v<QuomSessionAsset, T>, "saved references name persistable objects");
    return {name, QuomFileAttribute::AssetStorage::QUOM_SESSION_ASSET,
            [field](const SerializedTaskData& d) {
              return property_text::FromAssetReference((static_cast<const C&>(d).*field).Get());
            },
            [field, name](SerializedTaskData& d, std::string_view text) {
              // An unknown name is logged by the lookup, an object of another kind here.
              QuomSessionAsset* asset = text.empty() ? nullptr : property_text::ToAssetReference(text);
              static_cast<C&>(d).*field = engine::Ref<T>(saved_property_detail::AsTarget<T>(asset, name, text));
            }};
  }
};

}  // namespace quom
