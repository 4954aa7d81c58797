#include "core/save/QuomFileJson.h"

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

}  // namespace

Json QuomFileToJson(const QuomFile& file) {
  Json root = Json::object();
  root["languageName"] = file.languageName;
  Json assets = Json::array();
  for (const SerializedAsset& a : file.serializedAssets) assets.push_back(AssetToJson(a));
  root["serializedAssets"] = std::move(assets);
  Json companions = Json::array();
  for (const SerializedCompanion& c : file.companionAssets) companions.push_back(CompanionToJson(c));
  root["companionAssets"] = std::move(companions);
  return root;
}

// [SECTION] Reading
//
// The readers throw a Malformed naming the bad key; the record loop catches it and skips that
// record. A key that is missing reads as its empty form.

namespace {

struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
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

std::string ReadString(const Json& object, const char* key) {
  const Json* v = Member(object, key);
  if (!v) return {};
  if (!v->is_string()) throw Malformed(std::string("\"") + key + "\" is not a string");
  return v->get<std::string>();
}

int32_t ReadInt(const Json& object, const char* key, int32_t fallback) {
  const Json* v = Member(object, key);
  if (!v) return fallback;
  if (v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      const auto u = v->get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<int32_t>::max())) return int32_t(u);
    } else {
      const auto i = v->get<int64_t>();
      if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) return int32_t(i);
    }
  }
  throw Malformed(std::string("\"") + key + "\" is not a 32-bit integer");
}

float ReadFloat(const Json& object, const char* key) {
  const Json* v = Member(object, key);
  if (!v) return 0;
  if (!v->is_number()) throw Malformed(std::string("\"") + key + "\" is not a number");
  const double d = v->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
    throw Malformed(std::string("\"") + key + "\" is out of range");
  return float(d);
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

std::vector<SerializedQuomProperty> ReadProperties(const Json& object) {
  std::vector<SerializedQuomProperty> out;
  const Json* list = ReadArray(object, "properties");
  if (!list) return out;
  for (const Json& item : *list) {
    if (!item.is_object()) throw Malformed("a property is not an object");
    SerializedQuomProperty p;
    p.name         = ReadString(item, "name");
    p.storageIndex = ReadInt(item, "storageIndex", 0);
    p.value        = ReadString(item, "value");
    out.push_back(std::move(p));
  }
  return out;
}

GameDirector::TransformSave ReadTransform(const Json& object) {
  GameDirector::TransformSave t;
  const Json* transform = ReadObject(object, "transform");
  if (!transform) return t;
  if (const Json* p = ReadObject(*transform, "position"))
    t.position = engine::Vector3(ReadFloat(*p, "x"), ReadFloat(*p, "y"), ReadFloat(*p, "z"));
  if (const Json* r = ReadObject(*transform, "rotation")) {
    engine::Quaternion q(ReadFloat(*r, "x"), ReadFloat(*r, "y"), ReadFloat(*r, "z"), ReadFloat(*r, "w"));
    // A hand-edited file may not keep it unit (zero reads as identity); a written one is left
    // exactly as it was.
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    t.rotation = std::fabs(lengthSq - 1) > 1e-4f ? q.normalized() : q;
  }
  return t;
}

SerializedAsset ReadAsset(const Json& j) {
  if (!j.is_object()) throw Malformed("the record is not an object");
  SerializedAsset a;
  a.targetsSceneAsset    = ReadBool(j, "targetsSceneAsset", false);
  a.assetName            = ReadString(j, "assetName");
  a.sessionReferenceName = ReadString(j, "sessionReferenceName");
  a.properties           = ReadProperties(j);
  a.transform            = ReadTransform(j);
  return a;
}

SerializedCompanion ReadCompanion(const Json& j) {
  if (!j.is_object()) throw Malformed("the record is not an object");
  SerializedCompanion c;
  c.sourceCardFilename = ReadString(j, "sourceCardFilename");
  if (const Json* asset = ReadObject(j, "propertiesAsset")) c.propertiesAsset = ReadAsset(*asset);
  if (const Json* task = ReadObject(j, "activeTaskSession")) {
    c.activeTaskSession.taskIndex  = ReadInt(*task, "taskIndex", 0);
    c.activeTaskSession.properties = ReadProperties(*task);
  }
  c.serviceIndex = ReadInt(j, "serviceIndex", -1);
  return c;
}

template <class Record, class ReadFn>
std::vector<Record> ReadRecords(const Json& root, const char* key, ReadFn read) {
  std::vector<Record> out;
  const Json* list = nullptr;
  try {
    list = ReadArray(root, key);
  } catch (const Malformed& e) {
    engine::LogError(std::string("[Persistance] Skipped the list: ") + e.what());
    return out;
  }
  if (!list) return out;
  for (size_t i = 0; i < list->size(); ++i) {
    try {
      out.push_back(read((*list)[i]));
    } catch (const std::exception& e) {
      engine::LogError(std::string("[Persistance] Skipped record ") + std::to_string(i) + " of \"" + key +
                       "\": " + e.what());
    }
  }
  return out;
}

}  // namespace

bool QuomFileFromJson(const Json& json, QuomFile& out, std::string& outError) {
  if (!json.is_object()) {
    outError = "the file does not hold a save record";
    return false;
  }
  QuomFile file;
  try {
    file.languageName = ReadString(json, "languageName");
  } catch (const Malformed& e) {
    engine::LogError(std::string("[Persistance] Ignored the language: ") + e.what());
  }
  file.serializedAssets = ReadRecords<SerializedAsset>(json, "serializedAssets", ReadAsset);
  file.companionAssets  = ReadRecords<SerializedCompanion>(json, "companionAssets", ReadCompanion);
  out = std::move(file);
  return true;
}

}  // namespace quom
