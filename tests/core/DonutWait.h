#pragma once
// The shipped input scripts' wait for her donut, dropped for a stage where the donut does not
// draw her.

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/InputScript.h"
#include "engine/core/Json.h"

namespace quom::test {

// A shipped script written for her idle at her first-start spot waits in a plain run until she
// has eaten the donut she faces and brings her back there (Script.after_her_donut in
// scripts/make_kitchen_scripts.py): its own part, written from 0.9 s on, runs kAfterHerDonut
// seconds later. On a stage where the donut does not draw her that wait has nothing to wait for.
inline constexpr double kAfterHerDonut = 25.2;

// Loads a shipped script without that wait: the book's close stays, the records of the wait go
// and the script's own part runs at its written times. A script without the wait (with a record
// between the book's close and 12 s) loads as it is.
inline bool LoadWithoutTheDonutWait(engine::InputScript& script, const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return script.Load(file, error);
  std::ostringstream text;
  text << in.rdbuf();
  engine::Json records;
  if (!engine::ParseJson(text.str(), records, error) || !records.is_array()) return script.Load(file, error);
  constexpr double kOwnPart = 0.9;  // the book's close ends before this
  auto when = [](const engine::Json& r) { return r.contains("t") && r["t"].is_number() ? r["t"].get<double>() : 0.0; };
  for (const engine::Json& r : records)
    if (when(r) >= kOwnPart && when(r) < 12) return script.Parse(text.str(), error);
  engine::Json kept = engine::Json::array();
  for (engine::Json r : records) {
    const double t = when(r);
    if (t >= kOwnPart + kAfterHerDonut - 1e-3) {
      r["t"] = t - kAfterHerDonut;
    } else if (t >= kOwnPart) {
      continue;
    }
    kept.push_back(std::move(r));
  }
  return script.Parse(engine::DumpJson(kept), error);
}

}  // namespace quom::test
