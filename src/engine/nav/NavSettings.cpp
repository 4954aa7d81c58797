// The bake's settings: their fields, their ranges and the settings asset they come from.
#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/nav/Navigation.h"

namespace engine {

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same float, so a
// limit of 0.01f appears as "0.01" in the messages.
std::string Text(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Which field is out of its range, or "".
std::string Range(const char* name, float value, float lo, float hi, bool loOpen = false) {
  // Finiteness needs its own test because NaN fails every comparison and would pass as in range.
  // loOpen excludes the lower limit itself: agentHeight 0 gives "agentHeight must be above 0 and
  // at most 10", while agentRadius 0 is accepted.
  if (!std::isfinite(value) || value < lo || (loOpen && value == lo) || value > hi)
    return std::string(name) + " must be " + (loOpen ? "above " : "at least ") + Text(lo) + " and at most " + Text(hi);
  return {};
}

}  // namespace

// Reports one problem at a time: the first in the order listed. Rules that tie two fields together
// come after the single ranges and rely on them.
std::string NavMeshBuildSettings::Check() const {
  for (std::string e : {Range("agentRadius", agentRadius, 0, 5), Range("agentHeight", agentHeight, 0, 10, true),
                        Range("agentClimb", agentClimb, 0, 5), Range("agentSlope", agentSlope, 0, 89),
                        Range("cellSize", cellSize, 0.01f, 1), Range("cellHeight", cellHeight, 0.005f, 1),
                        Range("minRegionArea", minRegionArea, 0, 1e4f), Range("mergeRegionArea", mergeRegionArea, 0, 1e4f),
                        Range("maxEdgeLength", maxEdgeLength, 0, 1e3f), Range("maxEdgeError", maxEdgeError, 0, 10),
                        Range("detailSampleDistance", detailSampleDistance, 0, 100),
                        Range("detailSampleMaxError", detailSampleMaxError, 0, 10),
                        Range("pathEndRadius", pathEndRadius, 0, 10)})
    if (!e.empty()) return e;
  // cellSize has already passed its range here, so only tileSize can bring up this message, and
  // the division below cannot be by zero.
  if (!std::isfinite(tileSize) || !std::isfinite(cellSize) || cellSize <= 0) return "tileSize must be a number";
  // The limit is on cells, not metres: 12.8 / 0.1 gives 128 cells and passes, but the same tile
  // with cellSize 0.01 spans 1280 and fails. A zero or negative tileSize falls below 16 and fails
  // as well.
  const float cells = tileSize / cellSize;
  if (!(cells >= 16 && cells <= 1024)) return "tileSize must span 16 to 1024 cells";
  // Detail heights are always sampled: the library cannot build the detail mesh without.
  if (detailSampleDistance < cellSize) return "detailSampleDistance must be at least cellSize";
  if (maxPathPolygons < 1 || maxPathPolygons > 65536) return "maxPathPolygons must be 1 to 65536";
  // The minimum is 2 because the start and the goal are both corners of a path.
  if (maxPathCorners < 2 || maxPathCorners > 65536) return "maxPathCorners must be 2 to 65536";
  return {};
}

// Keys missing from the file keep the values that out comes in with, so a caller can layer a file
// over settings of its own.
bool NavMeshBuildSettings::Load(const std::string& path, NavMeshBuildSettings& out) {
  std::string text, error;
  Json        json;
  // The steps stop at the first failure. The file may hold at most 64 KiB. Valid JSON that is not
  // an object can leave error empty, hence the message without a reason.
  if (!ReadTextFile(path, text, size_t(64) << 10, &error) || !ParseJson(text, json, error) || !json.is_object()) {
    LogError("[NavMesh] Could not read navigation settings " + path + (error.empty() ? "" : ": " + error));
    return false;
  }
  // All reading goes into this copy, so a bad value halfway through the file leaves out as it was.
  NavMeshBuildSettings read = out;
  // Only keys in these two tables are looked up, so others in the file are ignored. A new field
  // needs an entry here, and a rule in Check() if it has a range.
  const std::pair<const char*, float*> floats[] = {
      {"agentRadius", &read.agentRadius},     {"agentHeight", &read.agentHeight},
      {"agentClimb", &read.agentClimb},       {"agentSlope", &read.agentSlope},
      {"cellSize", &read.cellSize},           {"cellHeight", &read.cellHeight},
      {"tileSize", &read.tileSize},           {"minRegionArea", &read.minRegionArea},
      {"mergeRegionArea", &read.mergeRegionArea}, {"maxEdgeLength", &read.maxEdgeLength},
      {"maxEdgeError", &read.maxEdgeError},   {"detailSampleDistance", &read.detailSampleDistance},
      {"detailSampleMaxError", &read.detailSampleMaxError}, {"pathEndRadius", &read.pathEndRadius}};
  const std::pair<const char*, int32_t*> ints[] = {{"maxPathPolygons", &read.maxPathPolygons},
                                                   {"maxPathCorners", &read.maxPathCorners}};
  // Returns false so that the loops below can log and leave in one statement.
  auto bad = [&](const char* key, const char* what) {
    LogError("[NavMesh] " + path + ": \"" + key + "\" is not " + what);
    return false;
  };
  for (const auto& [key, field] : floats)
    if (auto it = json.find(key); it != json.end() && !JsonToFloat(*it, *field)) return bad(key, "a number");
  for (const auto& [key, field] : ints)
    if (auto it = json.find(key); it != json.end() && !JsonToInt32(*it, *field)) return bad(key, "a whole number");
  // Checks the merged result, not just the file's keys. A file that only sets cellSize to 0.5 over
  // the defaults fails, because detailSampleDistance stays at 0.3 and must not be below it.
  if (std::string bad = read.Check(); !bad.empty()) {
    LogError("[NavMesh] " + path + ": " + bad);
    return false;
  }
  out = read;
  return true;
}

std::string NavStatus::Describe() const {
  static constexpr std::pair<Detail, const char*> kNames[] = {
      {EMPTY_MESH, "empty mesh"},       {INVALID_INPUT, "invalid input"},       {START_OFF_MESH, "start off the mesh"},
      {END_OFF_MESH, "goal off the mesh"}, {PARTIAL_RESULT, "partial result"}, {BUFFER_TOO_SMALL, "buffer too small"},
      {QUERY_FAILED, "query failed"}};
  std::string text;
  // The names come out in table order, whatever order the bits were set in: 16 + 32 gives "partial
  // result, buffer too small".
  for (const auto& [bit, name] : kNames)
    if (Has(bit)) text += (text.empty() ? "" : ", ") + std::string(name);
  // With no bit set, the success flag decides. A default NavStatus, neither succeeded nor given a
  // reason, reads "failed".
  return text.empty() ? (succeeded ? "none" : "failed") : text;
}

}  // namespace engine
