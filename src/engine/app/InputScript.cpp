/*
 * Plays scripted input from JSON records, each holding a time and either text to type or a control
 * path with its value. Parse validates the records, sorts them by time and rewinds the cursor;
 * Apply sends those that are due to the input code and moves the cursor on. A world system calls
 * Apply with the game time in its input step, and Install gives that system its script, so a world
 * must exist by then. A position may name a UI object instead of numbers, which is looked up only
 * when the record falls due.
 */
#include "engine/app/InputScript.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Fails only when the text as a whole is unusable. A bad record is logged and skipped, so success
// can still leave fewer records than the file lists, or none.
bool InputScript::Parse(std::string_view text, std::string& outError) {
  Json root;
  JsonLimits limits;
  limits.maxBytes = size_t(16) << 20;
  limits.maxDepth = 8;
  if (!ParseJson(text, root, outError, limits)) return false;
  if (!root.is_array()) {
    outError = "an input script is a JSON array of records";
    return false;
  }
  // Cleared only once the root is accepted, so a failed parse leaves the earlier records and
  // cursor as they were.
  m_records.clear();
  m_next = 0;
  for (size_t i = 0; i < root.size(); ++i) {
    const Json& r = root[i];
    // The index counts from 0 over the file's array, skipped records included, so it points at the
    // entry in the file.
    auto bad = [&](const std::string& why) {
      LogError("[Input] Input script record " + std::to_string(i) + " skipped: " + why);
    };
    if (!r.is_object()) {
      bad("not an object");
      continue;
    }
    Record rec;
    auto t = r.find("t");
    if (t == r.end() || !JsonToFloat(*t, rec.t) || rec.t < 0) {
      bad("\"t\" is not a time in seconds");
      continue;
    }
    if (auto text = r.find("text"); text != r.end()) {
      // Empty text is refused because Apply recognises a text record by its text not being empty.
      if (!text->is_string() || text->get<std::string>().empty()) {
        bad("\"text\" is not a text to type");
        continue;
      }
      if (r.contains("path") || r.contains("value") || r.contains("at")) {
        bad("a text record has no \"path\", \"value\" or \"at\"");
        continue;
      }
      rec.text = text->get<std::string>();
      m_records.push_back(std::move(rec));
      continue;
    }
    auto path = r.find("path");
    if (path == r.end() || !path->is_string() || !IsKnownControlPath(path->get<std::string>())) {
      bad("\"path\" is not a known control path");
      continue;
    }
    rec.path = path->get<std::string>();
    auto at = r.find("at");
    auto value = r.find("value");
    // "at" is looked at first; a "value" beside it is neither read nor checked.
    if (at != r.end()) {
      if (!at->is_string() || at->get<std::string>().empty()) {
        bad("\"at\" is not an object path");
        continue;
      }
      if (!rec.path.ends_with("/position")) {
        bad("\"at\" aims only a position");
        continue;
      }
      rec.at = at->get<std::string>();
    } else if (value == r.end()) {
      bad("no \"value\"");
      continue;
    } else if (value->is_number()) {
      if (!JsonToFloat(*value, rec.value.x)) {
        bad("\"value\" is out of range");
        continue;
      }
    } else if (value->is_array() && !value->empty() && value->size() <= 4) {
      // Components left out stay 0: [0.5, 1] becomes (0.5, 1, 0, 0).
      float c[4] = {0, 0, 0, 0};
      bool ok = true;
      for (size_t k = 0; k < value->size(); ++k) ok = ok && JsonToFloat((*value)[k], c[k]);
      if (!ok) {
        bad("\"value\" holds something that is not a number");
        continue;
      }
      rec.value = Vector4(c[0], c[1], c[2], c[3]);
    } else {
      bad("\"value\" is neither a number nor a list of up to four numbers");
      continue;
    }
    m_records.push_back(std::move(rec));
  }
  // Records apply in time order; equal times keep the file's order.
  std::stable_sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) { return a.t < b.t; });
  return true;
}

bool InputScript::Load(const std::string& file, std::string& outError) {
  std::string text, readError;
  if (!ReadTextFile(file, text, size_t(16) << 20, &readError)) {
    outError = file + ": " + (readError.empty() ? "cannot be read" : readError);
    return false;
  }
  if (!Parse(text, outError)) {
    outError = file + ": " + outError;
    return false;
  }
  return true;
}

namespace {

// "A/B/C": an object named C whose parent is B under A; a plain name finds the first one.
GameObject* FindByPath(const std::string& path) {
  // Compares names from the leaf upwards. For "A/B/C" each object named C is tried: its parent
  // must be B, leaving "A", and the next parent must be A. The walk stops when the path is used
  // up, so A may itself have parents. The first match wins.
  const size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  for (GameObject* go : GameObject::FindAll(leaf, false)) {
    std::string rest = slash == std::string::npos ? std::string() : path.substr(0, slash);
    Transform* t = go->transform()->parent();
    bool match = true;
    while (!rest.empty()) {
      const size_t s = rest.rfind('/');
      const std::string name = s == std::string::npos ? rest : rest.substr(s + 1);
      // A null parent means the hierarchy ended before the path did.
      if (!t || t->gameObject()->name() != name) {
        match = false;
        break;
      }
      rest = s == std::string::npos ? std::string() : rest.substr(0, s);
      t = t->parent();
    }
    if (match) return go;
  }
  return nullptr;
}

// Writes out only on success. It fails when the object or its RectTransform is missing, or when a
// canvas that is not an overlay has no main camera to project through.
bool ScreenCentre(const std::string& path, Vector4& out) {
  GameObject* go = FindByPath(path);
  RectTransform* rt = go ? go->GetComponent<RectTransform>() : nullptr;
  if (!rt) return false;
  Canvas::ForceUpdateCanvases();
  Vector3 corners[4];
  rt->GetWorldCorners(corners);
  // Corners 0 and 2 are diagonal opposites, so their mean is the middle: (10, 20) and (110, 60)
  // give (60, 40).
  const Vector3 centre = (corners[0] + corners[2]) * 0.5f;
  Canvas* canvas = go->GetComponentInParent<Canvas>();
  // An overlay canvas's corners are used as screen coordinates directly; others go through the
  // main camera below.
  if (canvas && canvas->isOverlay()) {
    out = Vector4(centre.x, centre.y, 0, 0);
    return true;
  }
  Camera* cam = Camera::main();
  if (!cam) return false;
  const Vector3 s = cam->WorldToScreenPoint(centre);
  out = Vector4(s.x, s.y, 0, 0);
  return true;
}

class InputScriptSystem final : public WorldSystem {
public:
  InputScript script;
  void Input() override { script.Apply(Time::time()); }
  int  order() const override { return 110; }  // after the window's events, before XR devices
};

}  // namespace

void InputScript::Apply(double now) {
  // Scripts give times to four decimals (1.0167 for the frame at 1.016667).
  constexpr double kTimeTolerance = 1e-4;
  // Applies everything due in one call, so a long frame catches up on several records; stopping at
  // the first later one relies on the sort in Parse. With the tolerance, a record at 1.0167 runs
  // in the frame at 1.016667 instead of one frame late. Each path through the body must advance
  // m_next, or the loop would repeat the same record forever.
  while (m_next < m_records.size() && m_records[m_next].t <= now + kTimeTolerance) {
    const Record& r = m_records[m_next];
    if (!r.text.empty()) {
      Input::AddText(r.text);
      ++m_next;
      continue;
    }
    Vector4 value = r.value;
    // A target that cannot be resolved now costs the record: it is logged and passed over, not
    // tried again next frame.
    if (!r.at.empty() && !ScreenCentre(r.at, value)) {
      LogError("[Input] Input script record at " + std::to_string(r.t) + " s: no UI element " + r.at + " on screen");
      ++m_next;
      continue;
    }
    ApplyControlValue(r.path, value);
    ++m_next;
  }
}

// Replaces the script in place together with its cursor. Without a current world the script is
// dropped silently. Records whose time has already passed all apply at the next input step.
void InputScript::Install(InputScript script) {
  World* w = World::Current();
  if (!w) return;
  w->GetOrCreateSystem<InputScriptSystem>().script = std::move(script);
}

// The system stays in the world; only its script is swapped for a fresh one, which leaves Apply
// nothing to do.
void InputScript::Uninstall() {
  if (World* w = World::Current())
    if (auto* s = w->GetSystem<InputScriptSystem>()) s->script = InputScript();
}

}  // namespace engine
