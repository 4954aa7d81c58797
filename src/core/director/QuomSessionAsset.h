#pragma once
// Persistable scene objects: session names and the operations the save and the load use.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/director/GameDirector.h"
#include "core/director/SealedComponent.h"
#include "engine/core/Enum.h"
#include "engine/core/Routine.h"

namespace quom {

class Outfit;
class QuomSessionAsset;
struct RoutineDeserializeManager;

// Marker of the properties that are saved. A class lists its marked properties in one table
// (name, kind, read as text, write from text), base class first, in declaration order.
struct QuomFileAttribute {
#define QUOM_ASSET_STORAGE_LIST(X)                                                           \
  X(UNKNOWN, 0) X(STRING, 1) X(COLOR, 2) X(VECTOR2, 3) X(VECTOR3, 4) X(QUATERNION, 5)        \
  X(QUOM_SESSION_ASSET, 6) X(QUOM_SESSION_ASSET_ARRAY, 7) X(VR_CONTROL_TYPE, 8)              \
  X(CONTROL_TYPE, 9) X(SINGLE, 10) X(INT32, 11) X(INT32_ARRAY, 12) X(BOOLEAN, 13) X(POKER_SUIT, 14)
  ENGINE_ENUM_NESTED(AssetStorage, int32_t, QUOM_ASSET_STORAGE_LIST)
#undef QUOM_ASSET_STORAGE_LIST
#define QUOM_DATA_STORAGE_LIST(X) X(UNKNOWN, 0) X(OUTFIT, 1)
  ENGINE_ENUM_NESTED(DataStorage, int32_t, QUOM_DATA_STORAGE_LIST)
#undef QUOM_DATA_STORAGE_LIST
};

// One marked property of a persistable class (core/SavedProperty.h builds them from fields).
struct QuomProperty {
  const char*                       name;
  QuomFileAttribute::AssetStorage   kind;  // UNKNOWN for the kinds restored later (data)
  std::function<std::string(const QuomSessionAsset&)>        get;
  // False when the value does not fit the property (logged as a type mismatch; the property
  // keeps its value).
  std::function<bool(QuomSessionAsset&, std::string_view)>   set;
  // Kinds restored later: which one, and how the restored value is applied.
  QuomFileAttribute::DataStorage                                   data = QuomFileAttribute::DataStorage::UNKNOWN;
  std::function<void(QuomSessionAsset&, std::shared_ptr<Outfit>)> setOutfit = {};
  // Reference, array and text kinds: what a record without a readable value leaves (none).
  std::function<void(QuomSessionAsset&)> clear = {};
  const char* typeName = nullptr;  // named in the log of a property of no known kind
  // SINGLE: a saved text that is no finite number is refused (logged with the record's name)
  // and the property keeps its value, instead of reading as 0.
  bool keepUnlessFinite = false;

  // The record's storageIndex: the kind, or 15 + the data kind.
  int32_t storageIndex() const;
};

// Text forms of the plain kinds: "." decimal point, no grouping; unreadable numbers read as 0.
namespace property_text {
std::string FromFloat(float v);
std::string FromInt(int32_t v);
std::string FromBool(bool v);  // "1" or "0"
float       ToFloat(std::string_view text);
int32_t     ToInt(std::string_view text);
bool        ToBool(std::string_view text);  // any integer other than 0 is true
}  // namespace property_text

class QuomSessionAsset : public SealedComponent {
public:
  // Next number for a session name; counts every persistable object of the process.
  inline static int32_t sessionReferenceCounter = 1;
  // Whether creation runs OnAwake; the load clears it while it makes objects from templates.
  inline static bool autoAwake = true;

  // [Content]
  bool        disablePersistance = false;  // never saved
  bool        targetsSceneAsset  = false;  // placed in the scene (false: made from an item template)
  std::string assetName;                   // template name; a scene object's becomes its session name

  const std::string& sessionReferenceName() const { return m_sessionReferenceName; }
  void SetSessionReferenceName(std::string name) { m_sessionReferenceName = std::move(name); }

  void Fields(engine::FieldVisitor& v) override;

  // Creation: takes the session name, then OnAwake while autoAwake. Persistable objects stay on.
  void Awake() final;

  // [Persistence] in slot order.
  // True means the save skips this object.
  virtual bool IgnorePersistance() { return disablePersistance; }
  // Set-up after the object has its session name; runs again when the load restores the object.
  virtual void OnAwake() {}
  // Appends one record made from this object to the file's serializedAssets.
  virtual void Save(GameDirector::QuomFile& file);
  // The object's marked properties, base class first.
  virtual const std::vector<QuomProperty>& savedProperties() const;

  // Writes every marked property as a record, in table order.
  std::vector<SerializedQuomProperty> SerializeProperties() const;
  // Restores marked properties by name (the first record of a name wins); unknown names are
  // ignored. Kinds restored later raise counter->waiting until they are applied; a kind that
  // cannot start sets counter->failed.
  void DeserializeProperties(const std::vector<SerializedQuomProperty>& records,
                             const std::shared_ptr<RoutineDeserializeManager>& counter);
  // The same with a counter of its own (kinds restored later still arrive later).
  void ApplyProperties(const std::vector<SerializedQuomProperty>& records);

  // [Load] (GameDirectorLoad.cpp)
  // The object restoration of one load: finds or creates every record's object, then gives
  // each its values and pose and runs OnAwake; ends when the counter is finished or failed.
  static engine::Routine LoadFileSessionAssets(std::shared_ptr<const GameDirector::QuomFile> file,
                                               std::shared_ptr<RoutineDeserializeManager> counter);
  // The object of one record: the scene object of that session name (active or not), a new
  // object from the item template, or none (logged, except for records of new companions).
  static QuomSessionAsset* InitializeQuomSessionAsset(const GameDirector::QuomFile::SerializedAsset& record);

private:
  std::string m_sessionReferenceName;  // run time only
};

}  // namespace quom
