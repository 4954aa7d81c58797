#include "core/save/QuomFileJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace quom {

using engine::Json;
using QuomFile            = GameDirector::QuomFile;
using SerializedAsset     = QuomFile::SerializedAsset;
using SerializedCompanion = QuomFile::SerializedCompanion;

// [SECTION] Writing

namespace {

// The float's shortest text as a double, so the file says 0.1 rather than 0.10000000149011612.
double Tidy(float f) {
  if (!std::isfinite(f)) return 0;  // JSON has no form for these
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), f);
  double d = 0;
  if (ec == std::errc() && std::from_chars(buf, end, d).ec == std::errc() && float(d) == f) return d;
  return double(f);
}

Json PropertiesToJson(const std::vector<SerializedQuomProperty>& properties) {
  Json list = Json::array();
  for (const SerializedQuomProperty& p : properties) {
    Json j = Json::object();
    j["name"]         = p.name;
    j["storageIndex"] = p.storageIndex;
    j["value"]        = p.value;
    list.push_back(std::move(j));
  }
  return list;
}

Json TransformToJson(const GameDirector::TransformSave& t) {
  Json position = Json::object();
  position["x"] = Tidy(t.position.x);
  position["y"] = Tidy(t.position.y);
  position["z"] = Tidy(t.position.z);
  Json rotation = Json::object();
  rotation["x"] = Tidy(t.rotation.x);
  rotation["y"] = Tidy(t.rotation.y);
  rotation["z"] = Tidy(t.rotation.z);
  rotation["w"] = Tidy(t.rotation.w);
  Json j = Json::object();
  j["position"] = std::move(position);
  j["rotation"] = std::move(rotation);
  return j;
}

Json AssetToJson(const SerializedAsset& a) {
  Json j = Json::object();
  j["targetsSceneAsset"]    = a.targetsSceneAsset;
  j["assetName"]            = a.assetName;
  j["sessionReferenceName"] = a.sessionReferenceName;
  j["properties"]           = PropertiesToJson(a.properties);
  j["transform"]            = TransformToJson(a.transform);
  return j;
}

Json CompanionToJson(const SerializedCompanion& c) {
  Json task = Json::object();
  task["taskIndex"]  = c.activeTaskSession.taskIndex;
  task["properties"] = PropertiesToJson(c.activeTaskSession.properties);
  Json j = Json::object();
  j["sourceCardFilename"] = c.sourceCardFilename;
  j["propertiesAsset"]    = AssetToJson(c.propertiesAsset);
  j["activeTaskSession"]  = std::move(task);
  j["serviceIndex"]       = c.serviceIndex;
  return j;
}

// Records kept as the file had them go back in after the readable ones.
void AppendUnreadable(Json& list, const std::vector<std::string>& records) {
  for (const std::string& text : records) {
    Json        record;
    std::string error;
    if (engine::ParseJson(text, record, error)) list.push_back(std::move(record));
    else engine::LogError("[Persistance] ERROR A kept record does not read back: " + error);
  }
}

}  // namespace

Json QuomFileToJson(const QuomFile& file) {
  Json root = Json::object();
  root["languageName"] = file.languageName;
  Json assets = Json::array();
  for (const SerializedAsset& a : file.serializedAssets) assets.push_back(AssetToJson(a));
  AppendUnreadable(assets, file.unreadableAssets);
  root["serializedAssets"] = std::move(assets);
  Json companions = Json::array();
  for (const SerializedCompanion& c : file.companionAssets) companions.push_back(CompanionToJson(c));
  AppendUnreadable(companions, file.unreadableCompanions);
  root["companionAssets"] = std::move(companions);
  return root;
}

// [SECTION] Reading
//
// The readers throw a Malformed naming the bad key. What it drops is as small as it can be: a
// bad property alone, a bad pose alone (the object keeps its own), a whole record only when
// its identity (names, kind) does not read. A key that is missing reads as its empty form.

namespace {

struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counts what was skipped, so the caller knows the file loaded only in part.
struct Reader {
  size_t skipped = 0;

  void Skip(const std::string& what) {
    ++skipped;
    engine::LogError("[Persistance] Skipped " + what);
  }
};

const Json* Member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool ReadBool(const Json& object, const char* key, bool fallback) {
  const Json* v = Member(object, key);
  if (!v) return fallback;
  if (!v->is_boolean()) throw Malformed(std::string("\"") + key + "\" is not a boolean");
  return v->get<bool>();
}

std::string ReadString(const Json& object, const char* key, size_t maxBytes = kMaxSavedNameBytes) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_string()) throw Malformed(std::string("\"") + key + "\" is not a string");
  const auto& text = v->get_ref<const std::string&>();
  if (text.size() > maxBytes)
    throw Malformed(std::string("\"") + key + "\" is longer than " + std::to_string(maxBytes) + " bytes");
  return text;
}

int32_t ReadInt(const Json& object, const char* key, int32_t fallback) {
  const Json* v = Member(object, key);
  if (!v) return fallback;
  int32_t out = 0;
  if (!engine::JsonToInt32(*v, out)) throw Malformed(std::string("\"") + key + "\" is not a 32-bit integer");
  return out;
}

float ReadFloat(const Json& object, const char* key) {
  const Json* v = Member(object, key);
  if (!v) return 0;
  float out = 0;
  if (!engine::JsonToFloat(*v, out)) throw Malformed(std::string("\"") + key + "\" is not a float");
  return out;
}

const Json* ReadObject(const Json& object, const char* key) {
  const Json* v = Member(object, key);
  if (!v) return nullptr;
  if (!v->is_object()) throw Malformed(std::string("\"") + key + "\" is not an object");
  return v;
}

const Json* ReadArray(const Json& object, const char* key) {
  const Json* v = Member(object, key);
  if (!v) return nullptr;
  if (!v->is_array()) throw Malformed(std::string("\"") + key + "\" is not an array");
  return v;
}

// owner names the record in log lines.
std::vector<SerializedQuomProperty> ReadProperties(Reader& reader, const Json& object, const std::string& owner) {
  std::vector<SerializedQuomProperty> out;
  const Json* list = nullptr;
  try {
    list = ReadArray(object, "properties");
  } catch (const Malformed& e) {
    reader.Skip("the properties of " + owner + ": " + e.what());
  }
  if (!list) return out;
  const size_t count = std::min(list->size(), kMaxSavedProperties);
  if (list->size() > count)
    reader.Skip(std::to_string(list->size() - count) + " properties of " + owner + " beyond the first " +
                std::to_string(count));
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Json& item = (*list)[i];
    std::string name;
    try {
      if (!item.is_object()) throw Malformed("it is not an object");
      name = ReadString(item, "name");
      SerializedQuomProperty p;
      p.name         = name;
      p.storageIndex = ReadInt(item, "storageIndex", 0);
      p.value        = ReadString(item, "value", kMaxSavedValueBytes);
      out.push_back(std::move(p));
    } catch (const Malformed& e) {
      // Appended rather than "\"" + ...: GCC 12 warns falsely about the literal-first form (-Wrestrict).
      std::string which = "property ";
      which += name.empty() ? std::to_string(i) : '"' + engine::ClipForLog(name) + '"';
      reader.Skip(which + " of " + owner + ": " + e.what());
    }
  }
  return out;
}

// False when the pose did not read (logged) or has no position; the object then keeps its own.
bool ReadTransform(Reader& reader, const Json& object, const std::string& owner, GameDirector::TransformSave& out) {
  GameDirector::TransformSave t;
  bool                        placed = false;
  try {
    const Json* transform = ReadObject(object, "transform");
    if (transform) {
      if (const Json* p = ReadObject(*transform, "position")) {
        t.position = engine::Vector3(ReadFloat(*p, "x"), ReadFloat(*p, "y"), ReadFloat(*p, "z"));
        placed     = true;
      }
      if (const Json* r = ReadObject(*transform, "rotation")) {
        engine::Quaternion q(ReadFloat(*r, "x"), ReadFloat(*r, "y"), ReadFloat(*r, "z"), ReadFloat(*r, "w"));
        // A hand-edited file may not keep it unit (zero reads as identity); a written one is left
        // exactly as it was.
        const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        t.rotation = std::fabs(lengthSq - 1) > 1e-4f ? q.normalized() : q;
      }
    }
  } catch (const Malformed& e) {
    reader.Skip("the pose of " + owner + ": " + e.what());
    return false;
  }
  out = t;
  return placed;
}

SerializedAsset ReadAsset(Reader& reader, const Json& j, const std::string& where) {
  if (!j.is_object()) throw Malformed("the record is not an object");
  SerializedAsset a;
  a.targetsSceneAsset    = ReadBool(j, "targetsSceneAsset", false);
  a.assetName            = ReadString(j, "assetName");
  a.sessionReferenceName = ReadString(j, "sessionReferenceName");
  const std::string owner = a.sessionReferenceName.empty() ? where : engine::ClipForLog(a.sessionReferenceName);
  a.properties = ReadProperties(reader, j, owner);
  a.poseRead   = ReadTransform(reader, j, owner, a.transform);
  return a;
}

SerializedCompanion ReadCompanion(Reader& reader, const Json& j, const std::string& where) {
  if (!j.is_object()) throw Malformed("the record is not an object");
  SerializedCompanion c;
  // Her own record names her: without it she cannot be restored (the record is kept as it is).
  if (const Json* asset = ReadObject(j, "propertiesAsset")) c.propertiesAsset = ReadAsset(reader, *asset, where);
  else c.propertiesAsset.poseRead = false;
  const std::string owner =
      c.propertiesAsset.sessionReferenceName.empty() ? where : engine::ClipForLog(c.propertiesAsset.sessionReferenceName);
  // Without her card she still comes back, with no head model.
  try {
    c.sourceCardFilename = ReadString(j, "sourceCardFilename");
  } catch (const Malformed& e) {
    reader.Skip("the card name of " + owner + ": " + e.what() + "; she comes back without a card");
  }
  // Her behaviour and her service are hers to lose alone: she idles, unemployed.
  try {
    if (const Json* task = ReadObject(j, "activeTaskSession")) {
      c.activeTaskSession.taskIndex  = ReadInt(*task, "taskIndex", 0);
      c.activeTaskSession.properties = ReadProperties(reader, *task, "the behaviour of " + owner);
    }
  } catch (const Malformed& e) {
    c.activeTaskSession = SerializedCompanion::SerializedTaskData();
    reader.Skip("the behaviour of " + owner + ": " + e.what());
  }
  try {
    c.serviceIndex = ReadInt(j, "serviceIndex", -1);
  } catch (const Malformed& e) {
    reader.Skip("the service of " + owner + ": " + e.what());
  }
  return c;
}

// Records that cannot be restored go to outKept as they were, to be written back.
template <class Record, class ReadFn>
std::vector<Record> ReadRecords(Reader& reader, const Json& root, const char* key, size_t cap, ReadFn read,
                                std::vector<std::string>& outKept) {
  std::vector<Record> out;
  const Json* list = nullptr;
  try {
    list = ReadArray(root, key);
  } catch (const Malformed& e) {
    reader.Skip(std::string("the list: ") + e.what());
    return out;
  }
  if (!list) return out;
  const size_t count = std::min(list->size(), cap);
  if (list->size() > count) {
    reader.Skip(std::to_string(list->size() - count) + " records of \"" + key + "\" beyond the first " +
                std::to_string(count) + "; kept as they are");
    for (size_t i = count; i < list->size(); ++i) outKept.push_back((*list)[i].dump());
  }
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string where = "record " + std::to_string(i) + " of \"" + key + "\"";
    try {
      out.push_back(read(reader, (*list)[i], where));
    } catch (const Malformed& e) {
      reader.Skip(where + ": " + e.what() + "; kept as it is");
      outKept.push_back((*list)[i].dump());
    }
  }
  return out;
}

}  // namespace

bool QuomFileFromJson(const Json& json, QuomFile& out, std::string& outError, size_t* outSkipped) {
  if (!json.is_object()) {
    outError = "the file does not hold a save record";
    return false;
  }
  Reader   reader;
  QuomFile file;
  try {
    file.languageName = ReadString(json, "languageName");
  } catch (const Malformed& e) {
    reader.Skip(std::string("the language: ") + e.what());
  }
  file.serializedAssets = ReadRecords<SerializedAsset>(reader, json, "serializedAssets", kMaxSavedRecords, ReadAsset,
                                                       file.unreadableAssets);
  file.companionAssets  = ReadRecords<SerializedCompanion>(reader, json, "companionAssets", kMaxSavedCompanions,
                                                           ReadCompanion, file.unreadableCompanions);
  out = std::move(file);
  if (outSkipped) *outSkipped = reader.skipped;
  return true;
}

}  // namespace quom
