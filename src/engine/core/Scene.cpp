/*
 * Turns JSON from scene files, templates and serialized objects into live GameObjects, and live
 * objects back into JSON. Names pass the path checks, the file is read and parsed, and
 * SceneBuilder then works in two passes: it creates objects and components while queuing the
 * components' JSON, then reads the queued fields, so a reference may name an object that appears
 * later in the file. Activation comes after both passes. Copying an object takes the same road,
 * written to JSON in memory and built again from it. The content root, template cache, pending
 * scene name and list of kept objects stay in function statics between calls.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

// [SECTION] Index
//  - Content paths
//  - Field reader and writer (JSON <-> component fields)
//  - Scene builder (scene files, templates, copies)
//  - Public entry points

namespace engine {

// [SECTION] Content paths

namespace {
// Built on first use, so a call made during another file's static initialisation still finds a
// constructed string.
std::string& RootStorage() {
  static std::string root = "content";
  return root;
}
}  // namespace

void Content::SetRoot(std::string root) { RootStorage() = std::move(root); }
const std::string& Content::Root() { return RootStorage(); }
// An empty result means the path was refused. With the root "content", "scenes/a.json" becomes
// "content/scenes/a.json".
std::string Content::Path(std::string_view relative) {
  if (!IsInsidePath(relative)) {
    LogError("[Content] Refused the path \"" + ClipForLog(relative) + "\": it does not stay in the content folder");
    return {};
  }
  return RootStorage() + "/" + std::string(relative);
}

// Works from a list of allowed characters: a slash, backslash, colon or non-ASCII byte fails, so a
// plain name is one path part and cannot start a folder or a drive. The limit of 128 counts bytes.
bool Content::IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '-' || ch == ' ' || ch == '.' || ch == '(' || ch == ')';
    if (!ok) return false;
  }
  // Single dots may stand in a name for the extension, but two in a row are refused wherever they
  // are, so "a..b" fails as well as "..".
  return name.find("..") == std::string_view::npos;
}

// Cuts the path at its slashes and tests the parts one by one. "textures/wall.png" has its slash
// at 8, so the parts are "textures" and, from 9 on, "wall.png"; the path passes when the last part
// does.
bool Content::IsInsidePath(std::string_view relative) {
  if (relative.empty() || relative.size() > 1024) return false;
  size_t start = 0;
  while (true) {
    const size_t      slash = relative.find('/', start);
    const std::string_view part = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // "." passes IsPlainName and needs its own test. An empty part fails there, which refuses a
    // leading slash, a doubled slash and a trailing one: "/a", "a//b" and "a/".
    if (part == "." || !IsPlainName(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The name has to be a single part, so it cannot pick another folder; the joined result is then
// checked as a whole by Path. Folder "scenes", name "a" and extension ".json" give "scenes/a.json"
// under the root.
std::string Content::NamedPath(std::string_view folder, std::string_view name, std::string_view extension,
                               std::string_view what) {
  if (!IsPlainName(name)) {
    LogError("[Content] Refused the " + std::string(what) + " name \"" + ClipForLog(name) + "\": not a plain name");
    return {};
  }
  return Path(std::string(folder) + "/" + std::string(name) + std::string(extension));
}

// Tests the path before Path does the same, so that the error line can say what kind of thing was
// refused.
std::string Content::InsidePath(std::string_view relative, std::string_view what) {
  if (!IsInsidePath(relative)) {
    LogError("[Content] Refused the " + std::string(what) + " \"" + ClipForLog(relative) +
             "\": not a path inside the content folder");
    return {};
  }
  return Path(relative);
}

// The first match wins: the argument, the environment variable (set but empty counts as unset), a
// "content" folder beside the executable, then "content" relative to the working directory.
std::string Content::Locate(const std::string& fromArgs, const std::string& executablePath) {
  if (!fromArgs.empty()) return fromArgs;
  if (const char* env = std::getenv("QUOM_CONTENT"); env && *env) return env;
  std::error_code ec;
  // Symbolic links are resolved first, so a program started through a link looks beside the real
  // executable. Errors go to ec instead of being thrown, and lead to the fallback below.
  auto exe = std::filesystem::weakly_canonical(executablePath, ec);
  if (!ec) {
    auto beside = exe.parent_path() / "content";
    if (std::filesystem::is_directory(beside, ec)) return beside.string();
  }
  return "content";
}

// [SECTION] Field reader and writer

namespace {

// The scope in which "#id" and "@N" are looked up. A template instance gets its own, so equal ids
// in two templates do not clash. The pointers do not own the objects.
struct BuildContext {
  std::unordered_map<std::string, GameObject*> ids;    // "#id" of this file
  std::vector<GameObject*>                     order;  // depth-first, for "@N" of copies
};

// Booleans count as 1 and 0. When the result is false, out has not been touched.
bool ReadNumber(const Json& j, double& out) {
  if (j.is_number()) { out = j.get<double>(); return true; }
  if (j.is_boolean()) { out = j.get<bool>() ? 1 : 0; return true; }
  return false;
}

// Only a number a float can hold: beyond its range it would turn into infinity.
bool ReadFloat(const Json& j, float& out) {
  double d;
  if (!ReadNumber(j, d) || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
  out = float(d);
  return true;
}

// An array must have exactly n numbers, while an object may leave keys out, and the missing ones
// keep what out held before. A failure can come after some elements were written, so callers pass
// a temporary and copy it over on success.
bool ReadFloats(const Json& j, float* out, size_t n, const char* const* keys) {
  if (j.is_array()) {
    if (j.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (!ReadFloat(j[i], out[i])) return false;
    return true;
  }
  if (j.is_object()) {
    for (size_t i = 0; i < n; ++i) {
      auto it = j.find(keys[i]);
      if (it == j.end()) continue;
      if (!ReadFloat(*it, out[i])) return false;
    }
    return true;
  }
  return false;
}

const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

// Walks the JSON in step with a component's Fields method, with the innermost open array or record
// on top of the stack. A missing key leaves the field as it was, so defaults survive without an
// error. Frames hold pointers into the JSON, which therefore has to outlive the reader.
class JsonFieldReader final : public FieldVisitor {
public:
  JsonFieldReader(const Json& root, BuildContext* ctx, std::string context)
      : m_ctx(ctx), m_context(std::move(context)) {
    m_stack.push_back({&root, 0});
  }
  // What the fields belong to, put together only for an error line (most readers write none).
  JsonFieldReader(const Json& root, BuildContext* ctx, std::function<std::string()> describe)
      : m_ctx(ctx), m_describe(std::move(describe)) {
    m_stack.push_back({&root, 0});
  }
  bool reading() const override { return true; }

  void Visit(const char* n, bool& v) override {
    if (const Json* j = Take(n)) {
      // Integers are taken too, with nonzero as true. A number written as 1.0 is not an integer in
      // JSON terms and is reported.
      if (j->is_boolean()) v = j->get<bool>();
      else if (j->is_number_integer()) v = j->get<int64_t>() != 0;
      else Bad(n);
    }
  }
  void Visit(const char* n, int32_t& v) override { Int(n, v); }
  void Visit(const char* n, uint32_t& v) override { Int(n, v); }
  void Visit(const char* n, int64_t& v) override { Int(n, v); }
  void Visit(const char* n, float& v) override {
    if (const Json* j = Take(n)) { if (!ReadFloat(*j, v)) Bad(n); }
  }
  void Visit(const char* n, double& v) override {
    if (const Json* j = Take(n)) { if (!ReadNumber(*j, v)) Bad(n); }
  }
  void Visit(const char* n, std::string& v) override {
    if (const Json* j = Take(n)) { if (j->is_string()) v = j->get<std::string>(); else Bad(n); }
  }
  void Visit(const char* n, Vector2& v) override { Floats(n, &v.x, 2, kXYZW); }
  void Visit(const char* n, Vector3& v) override { Floats(n, &v.x, 3, kXYZW); }
  void Visit(const char* n, Vector4& v) override { Floats(n, &v.x, 4, kXYZW); }
  void Visit(const char* n, Color& v) override {
    const Json* j = Take(n);
    if (!j) return;
    // Starting from the current colour lets an object name only some channels: {"a": 0.5} changes
    // alpha alone. An array of three is handled apart and sets alpha to 1, whatever it was.
    float c[4] = {v.r, v.g, v.b, v.a};
    if (j->is_array() && j->size() == 3) {
      float rgb[3];
      if (ReadFloats(*j, rgb, 3, kRGBA)) { v = Color(rgb[0], rgb[1], rgb[2], 1); return; }
    } else if (ReadFloats(*j, c, 4, kRGBA)) {
      v = Color(c[0], c[1], c[2], c[3]);
      return;
    }
    Bad(n);
  }
  void Visit(const char* n, Quaternion& v) override {
    const Json* j = Take(n);
    if (!j) return;
    // Three numbers, or an object without "w", are Euler angles, and angles left out are 0 rather
    // than the current ones: {"y": 90} becomes Euler(0, 90, 0). With "w" or four numbers it is a
    // quaternion, normalized because hand-written values seldom have length 1.
    if ((j->is_array() && j->size() == 3) || (j->is_object() && !j->contains("w"))) {
      float e[3] = {0, 0, 0};
      if (ReadFloats(*j, e, 3, kXYZW)) { v = Quaternion::Euler(e[0], e[1], e[2]); return; }
    } else {
      float q[4] = {v.x, v.y, v.z, v.w};
      if (ReadFloats(*j, q, 4, kXYZW)) { v = Quaternion(q[0], q[1], q[2], q[3]).normalized(); return; }
    }
    Bad(n);
  }
  // The first character picks the lookup: "#" an id of this file, "@" an index in build order, "$"
  // a live object by slot and generation, and otherwise a search by name. Without a context, "#"
  // and "@" strings go to the name search as well.
  void VisitRef(const char* n, Object*& object, RefResolver resolve) override {
    const Json* j = Take(n);
    if (!j) return;
    if (j->is_null()) { object = nullptr; return; }
    if (!j->is_string()) { Bad(n); return; }
    std::string key = j->get<std::string>();
    Object* direct = nullptr;
    GameObject* target = nullptr;
    if (!key.empty() && key[0] == '#' && m_ctx) {
      auto it = m_ctx->ids.find(key.substr(1));
      if (it != m_ctx->ids.end()) target = it->second;
    } else if (!key.empty() && key[0] == '@' && m_ctx) {
      size_t idx = size_t(std::strtoull(key.c_str() + 1, nullptr, 10));
      if (idx < m_ctx->order.size()) target = m_ctx->order[idx];
    } else if (!key.empty() && key[0] == '$') {
      unsigned long long slot = 0, gen = 0;
      char* end = nullptr;
      slot = std::strtoull(key.c_str() + 1, &end, 10);
      if (end && *end == ':') gen = std::strtoull(end + 1, nullptr, 10);
      direct = ObjectTable::Resolve(uint32_t(slot), uint32_t(gen));
    } else {
      target = GameObject::Find(key, true);
    }
    // The resolver turns what was found into the type the field wants, for example a component on
    // the target object. That is why a found target can still end in no object, which gets its own
    // message.
    Object* resolved = resolve(target, direct);
    if (!resolved && (target || direct)) {
      LogError("[Content] " + Context() + ": reference " + Key(n) + " = \"" + key + "\" has no object of the wanted type");
    } else if (!resolved) {
      LogError("[Content] " + Context() + ": reference " + Key(n) + " = \"" + key + "\" names no object");
    }
    // A string that resolves to nothing clears the field. This differs from a value of the wrong
    // JSON type, which returned earlier and kept the old reference.
    object = resolved;
  }
  // A result of false means no frame was pushed, so EndArray may follow only a true result;
  // otherwise it would pop the enclosing frame. BeginRecord and EndRecord follow the same rule.
  bool BeginArray(const char* n, size_t& count) override {
    const Json* j = Take(n);
    if (!j) return false;
    if (!j->is_array()) { Bad(n); return false; }
    count = j->size();
    m_stack.push_back({j, 0});
    return true;
  }
  void EndArray() override { m_stack.pop_back(); }
  bool BeginRecord(const char* n) override {
    const Json* j = Take(n);
    if (!j) return false;
    if (!j->is_object()) { Bad(n); return false; }
    m_stack.push_back({j, 0});
    return true;
  }
  void EndRecord() override { m_stack.pop_back(); }

protected:
  void VisitEnum(const char* n, int64_t& value, EnumNameFn names) override {
    const Json* j = Take(n);
    if (!j) return;
    // A number is taken as it stands, without a check against the names. JsonFieldWriter writes
    // enums as numbers, so copies come through here.
    if (j->is_number_integer()) { value = j->get<int64_t>(); return; }
    if (j->is_string()) {
      std::string unused;
      int64_t parsed = 0;
      if (names(0, j->get<std::string>(), parsed, unused)) { value = parsed; return; }
    }
    Bad(n);
  }

private:
  // next: an array's next element; in an object, where the search for the next key starts.
  struct Frame { const Json* node; size_t next; };

  // Finds the next value to read, or null when there is none. Without a name it steps through an
  // array; with a name it searches the object on top of the stack.
  const Json* Take(const char* n) {
    Frame& f = m_stack.back();
    if (!n) {
      if (!f.node->is_array() || f.next >= f.node->size()) return nullptr;
      return &(*f.node)[f.next++];
    }
    if (!f.node->is_object()) return nullptr;
    // Fields are mostly read in the order they were written: the search starts after the last
    // key found, so a component's fields cost one comparison each rather than a scan each.
    const auto& members = static_cast<const Json::object_t::Container&>(*f.node->get_ptr<const Json::object_t*>());
    const size_t           count = members.size();
    const std::string_view key(n);
    // Looks at each member at most once and wraps at the end. With members a, b, c, reading a sets
    // next to 1, so b matches at the first comparison. Reading a again then starts at c (index 2),
    // wraps to 0 and finds it.
    for (size_t k = 0, i = f.next; k < count; ++k, ++i) {
      if (i >= count) i = 0;
      if (members[i].first == key) {
        f.next = i + 1;
        return &members[i].second;
      }
    }
    return nullptr;
  }
  template <class I>
  void Int(const char* n, I& v) {
    const Json* j = Take(n);
    if (!j) return;
    // Only whole numbers the field can hold; a cast of anything else would wrap or be undefined.
    constexpr double lo = double(std::numeric_limits<I>::min()), hi = double(std::numeric_limits<I>::max());
    double d;
    // Unsigned values are compared as uint64_t, because a large one would not fit the int64_t used
    // in the next branch.
    if (j->is_number_unsigned()) {
      uint64_t u = j->get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<I>::max())) v = I(u);
      else Bad(n);
    } else if (j->is_number_integer()) {
      int64_t i = j->get<int64_t>();
      if (double(i) >= lo && double(i) <= hi && (std::is_signed_v<I> || i >= 0)) v = I(i);
      else Bad(n);
    } else if (ReadNumber(*j, d) && d >= lo && d < hi && d == std::floor(d)) {
      // Reached by numbers written with a fraction or exponent, and by booleans: 2.0 gives 2,
      // while 2.5 fails the floor test. The upper bound is strict because the largest int64_t
      // rounds up to 2^63 as a double, and casting that back would be undefined.
      v = I(d);
    } else {
      Bad(n);
    }
  }
  void Floats(const char* n, float* out, size_t count, const char* const* keys) {
    const Json* j = Take(n);
    if (!j) return;
    float tmp[4];
    // The copy supplies the current values for keys an object leaves out, and keeps a half-read
    // vector away from the field: [1, 2, "x"] changes nothing.
    for (size_t i = 0; i < count; ++i) tmp[i] = out[i];
    if (ReadFloats(*j, tmp, count, keys)) for (size_t i = 0; i < count; ++i) out[i] = tmp[i];
    else Bad(n);
  }
  std::string Key(const char* n) const { return n ? std::string(n) : std::string("[element]"); }
  void Bad(const char* n) { LogError("[Content] " + Context() + ": field " + Key(n) + " has the wrong type or is out of range; kept its default"); }
  // The description is built at the first error and then kept, so a reader without errors never
  // pays for the string, and one with several builds it once.
  const std::string& Context() {
    if (m_describe) {
      m_context  = m_describe();
      m_describe = nullptr;
    }
    return m_context;
  }

  std::vector<Frame>           m_stack;
  BuildContext*                m_ctx;
  std::string                  m_context;
  std::function<std::string()> m_describe;
};

// The counterpart of JsonFieldReader: the same Fields method drives it, and it writes forms the
// reader accepts. The stack holds the open containers, with the root at the bottom.
class JsonFieldWriter final : public FieldVisitor {
public:
  // inside: objects of the hierarchy being copied, written as "@index".
  explicit JsonFieldWriter(Json& root, const std::unordered_map<const GameObject*, size_t>* inside = nullptr)
      : m_inside(inside) {
    m_stack.push_back(&root);
  }
  bool reading() const override { return false; }
  void Visit(const char* n, bool& v) override { Put(n, v); }
  void Visit(const char* n, int32_t& v) override { Put(n, v); }
  void Visit(const char* n, uint32_t& v) override { Put(n, v); }
  void Visit(const char* n, int64_t& v) override { Put(n, v); }
  void Visit(const char* n, float& v) override { Put(n, v); }
  void Visit(const char* n, double& v) override { Put(n, v); }
  void Visit(const char* n, std::string& v) override { Put(n, v); }
  void Visit(const char* n, Vector2& v) override { Put(n, Json::array({v.x, v.y})); }
  void Visit(const char* n, Vector3& v) override { Put(n, Json::array({v.x, v.y, v.z})); }
  void Visit(const char* n, Vector4& v) override { Put(n, Json::array({v.x, v.y, v.z, v.w})); }
  void Visit(const char* n, Quaternion& v) override { Put(n, Json::array({v.x, v.y, v.z, v.w})); }
  void Visit(const char* n, Color& v) override { Put(n, Json::array({v.r, v.g, v.b, v.a})); }
  // A reference into the copied hierarchy becomes "@index" and will point at the copy. One that
  // leads outside becomes "$slot:generation" and keeps pointing at the same live object. A
  // destroyed object is written as null.
  void VisitRef(const char* n, Object*& object, RefResolver) override {
    if (!object || object->isDestroyed()) { Put(n, nullptr); return; }
    const GameObject* go = dynamic_cast<const GameObject*>(object);
    if (!go) if (auto* c = dynamic_cast<const Component*>(object)) go = c->gameObject();
    if (m_inside && go) {
      auto it = m_inside->find(go);
      // A component of an inside object resolves again by type on its copy.
      if (it != m_inside->end() && (object == go || dynamic_cast<const Component*>(object))) {
        Put(n, Tagged('@', std::to_string(it->second)));
        return;
      }
    }
    Put(n, Tagged('$', std::to_string(object->slot()) + ":" + std::to_string(object->generation())));
  }
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
  static std::string Tagged(char tag, const std::string& text) {
    std::string s(1, tag);
    s += text;
    return s;
  }
  bool BeginArray(const char* n, size_t&) override {
    Json& a = Slot(n);
    a = Json::array();
    m_stack.push_back(&a);
    return true;
  }
  void EndArray() override { m_stack.pop_back(); }
  bool BeginRecord(const char* n) override {
    Json& o = Slot(n);
    o = Json::object();
    m_stack.push_back(&o);
    return true;
  }
  void EndRecord() override { m_stack.pop_back(); }

protected:
  void VisitEnum(const char* n, int64_t& value, EnumNameFn) override { Put(n, value); }

private:
  // Makes the place for the next value: a new last element when there is no name, otherwise the
  // member of that name, created if absent.
  Json& Slot(const char* n) {
    Json& top = *m_stack.back();
    if (!n) {
      if (!top.is_array()) top = Json::array();
      top.push_back(nullptr);
      return top.back();
    }
    return top[n];
  }
  template <class V>
  void Put(const char* n, V&& v) { Slot(n) = std::forward<V>(v); }

  // Adding to a container may move its elements in memory. The pointers here stay good because a
  // nested container is popped before its parent gets another value, so Begin and End calls have
  // to be balanced.
  std::vector<Json*> m_stack;
  const std::unordered_map<const GameObject*, size_t>* m_inside;
};

}  // namespace

// There is no build context here, so "#id" and "@N" are not resolved as such; "$slot:generation"
// and plain names work.
void ReadFields(Component* c, const Json& fields, const std::string& context) {
  JsonFieldReader reader(fields, nullptr, context);
  c->Fields(reader);
}

// With no hierarchy map, references come out as "$slot:generation". The result is meant for use
// while those objects live, not for storing in a file.
Json WriteFields(Component* c) {
  Json out = Json::object();
  JsonFieldWriter writer(out);
  c->Fields(writer);
  return out;
}

// [SECTION] Scene builder

class SceneBuilder {
public:
  explicit SceneBuilder(std::string label) : m_label(std::move(label)) {}

  // Creates the object for one node and, by recursion, those below it, but only queues component
  // fields. The caller must have checked that a world exists, must keep the JSON alive until
  // ApplyPendingFields, and activates the roots afterwards.
  GameObject* Build(const Json& node, Transform* parent, BuildContext& ctx, int depth) {
    // Roots start at 0, so 65 levels fit. Entering a template adds a level too, which bounds long
    // chains of templates.
    if (depth > 64) {
      LogError("[Content] " + m_label + ": objects nested too deep");
      return nullptr;
    }
    if (!node.is_object()) {
      LogError("[Content] " + m_label + ": an object node is not a JSON object");
      return nullptr;
    }
    GameObject* go = nullptr;
    auto tmplIt = node.find("template");
    if (tmplIt != node.end()) {
      if (!tmplIt->is_string()) {
        LogError("[Content] " + m_label + ": \"template\" must be a name");
        return nullptr;
      }
      std::string tmplName = tmplIt->get<std::string>();
      // A template that builds itself, directly or through others, would never end.
      if (std::find(m_building.begin(), m_building.end(), tmplName) != m_building.end()) {
        LogError("[Content] " + m_label + ": template " + tmplName + " contains itself");
        return nullptr;
      }
      // The queued fields point into this template's JSON. It outlives t because the cache shares
      // the same node, so the cache must not be cleared before ApplyPendingFields has run.
      Template t = Template::Load(tmplName);
      if (!t.valid()) return nullptr;
      m_contexts.emplace_back();
      BuildContext& sub = m_contexts.back();
      m_building.push_back(tmplName);
      go = Build(*t.node(), parent, sub, depth + 1);
      m_building.pop_back();
      if (!go) return nullptr;
      // The instance's own keys go on top of what the template set: name, id, pose and extra
      // components. The id is entered in the outer context, so the outer file can refer to the
      // instance while the template's inner ids stay private.
      ApplyObjectKeys(go, node, ctx, /*fromTemplate=*/true);
      if (auto ov = node.find("overrides"); ov != node.end() && ov->is_object()) {
        for (auto it = ov->begin(); it != ov->end(); ++it) {
          Component* c = go->GetComponent(it.key());
          if (!c) {
            LogError("[Content] " + m_label + ": override for " + it.key() + " but " + go->name() + " has none");
            continue;
          }
          // Queued after the template's own fields, so the override is read last and wins: if the
          // template says intensity 1 and the override 3, the field ends at 3. It carries the
          // outer context, so "#id" here means an id of the outer file.
          m_pending.push_back({c, &it.value(), &ctx});
        }
      }
      return go;
    }
    std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : "GameObject";
    go = new GameObject(World::Current(), name);
    // Has to be set before components are added, since it is what holds their hooks back until
    // activation.
    go->m_building = true;
    if (parent) {
      go->m_transform->m_parent = parent;
      parent->m_children.push_back(go->m_transform);
    } else {
      World::Current()->AddRoot(go);
    }
    // Entered before the children, so the order is parent first. IndexHierarchy numbers objects
    // the same way, and "@N" in copies depends on the two agreeing.
    ctx.order.push_back(go);
    ApplyObjectKeys(go, node, ctx, false);
    if (auto kids = node.find("children"); kids != node.end()) {
      // A child that cannot be built is logged and left out; its siblings and the parent are still
      // built.
      if (!kids->is_array()) LogError("[Content] " + m_label + ": \"children\" of " + name + " must be a list");
      else for (const Json& k : *kids) Build(k, go->m_transform, ctx, depth + 1);
    }
    return go;
  }

  void ApplyObjectKeys(GameObject* go, const Json& node, BuildContext& ctx, bool fromTemplate) {
    if (fromTemplate) {
      if (auto n = node.find("name"); n != node.end() && n->is_string()) go->m_name = n->get<std::string>();
    }
    // If two nodes of one file share an id, the one built later takes it.
    if (auto id = node.find("id"); id != node.end() && id->is_string()) ctx.ids[id->get<std::string>()] = go;
    if (auto a = node.find("active"); a != node.end() && a->is_boolean()) go->m_activeSelf = a->get<bool>();
    if (auto l = node.find("layer"); l != node.end()) {
      if (l->is_number_integer() && l->get<int64_t>() >= 0 && l->get<int64_t>() < 32) {
        go->m_layer = int(l->get<int64_t>());
        ++GameObject::s_layersVersion;
      } else LogError("[Content] " + m_label + ": layer of " + go->name() + " must be 0..31");
    }
    bool posed = false;
    for (const char* k : {"position", "rotation", "scale"}) posed = posed || node.contains(k);
    if (posed) {
      // Starts from the current pose, so keys left out keep their values: an instance that gives
      // only "position" keeps the rotation and scale of its template.
      Vector3 p = go->m_transform->localPosition(), s = go->m_transform->localScale();
      Quaternion r = go->m_transform->localRotation();
      JsonFieldReader reader(node, &ctx, [this, go] { return m_label + ": " + go->name(); });
      reader.Visit("position", p);
      reader.Visit("rotation", r);
      reader.Visit("scale", s);
      go->m_transform->SetLocalPositionAndRotation(p, r);
      go->m_transform->SetLocalScale(s);
    }
    if (auto comps = node.find("components"); comps != node.end()) {
      if (!comps->is_array()) {
        LogError("[Content] " + m_label + ": \"components\" of " + go->name() + " must be a list");
        return;
      }
      for (const Json& cj : *comps) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
          LogError("[Content] " + m_label + ": a component of " + go->name() + " has no type");
          continue;
        }
        std::string type = cj["type"].get<std::string>();
        // The object got its transform when it was created, and its pose comes from the keys
        // above, so such an entry is skipped.
        if (type == "Transform") continue;
        Component* c = go->AddComponent(type);  // hooks wait: the object is building
        if (c) m_pending.push_back({c, &cj, &ctx});
      }
    }
  }

  // Runs once the whole hierarchy exists, which is what lets "#id" point forward. Entries are read
  // in queue order, so later ones overwrite earlier ones on the same component.
  void ApplyPendingFields() {
    for (auto& p : m_pending) {
      if (p.component->isDestroyed()) continue;
      JsonFieldReader reader(*p.fields, p.ctx, [this, c = p.component] { return m_label + ": " + c->name() + "." + c->type().name; });
      p.component->Fields(reader);
    }
    m_pending.clear();
  }

  // The hierarchy being built is this template (so it may not contain itself).
  void BuildingTemplate(std::string name) { m_building.push_back(std::move(name)); }

  BuildContext& NewContext() {
    m_contexts.emplace_back();
    return m_contexts.back();
  }

private:
  struct Pending { Component* component; const Json* fields; BuildContext* ctx; };
  std::string             m_label;
  // A deque because references to its elements stay valid as more are added at the end. Build
  // holds such references and m_pending stores pointers to them; a vector would move the contexts
  // as it grows.
  std::deque<BuildContext> m_contexts;
  std::vector<Pending>    m_pending;
  std::vector<std::string> m_building;  // templates being built, outermost first
};

// [SECTION] Templates

namespace {
std::unordered_map<std::string, Template>& TemplateCache() {
  static std::unordered_map<std::string, Template> cache;
  return cache;
}

// Files over 64 MiB (64 << 20 bytes) are refused. Either failure is logged with the path, and the
// caller only needs the result.
bool LoadJsonFile(const std::string& path, Json& out, const std::string& what) {
  std::string text, error;
  if (!ReadTextFile(path, text, size_t(64) << 20, &error)) {
    LogError("[Content] cannot read " + what + " " + path + ": " + error);
    return false;
  }
  if (!ParseJson(text, out, error)) {
    LogError("[Content] " + what + " " + path + " is not valid JSON: " + error);
    return false;
  }
  return true;
}
}  // namespace

// Serves from the cache first, so a file changed on disk is seen only after ClearCache. Failures
// are not cached, and a later call tries the file again.
Template Template::Load(std::string_view name) {
  auto& cache = TemplateCache();
  auto it = cache.find(std::string(name));
  if (it != cache.end()) return it->second;
  if (!Content::IsPlainName(name)) {
    LogError("[Content] template name \"" + std::string(name) + "\" is not a plain name");
    return {};
  }
  Json node;
  if (!LoadJsonFile(Content::Path("templates/" + std::string(name) + ".json"), node, "template")) return {};
  Template t = FromJson(std::string(name), node);
  cache[std::string(name)] = t;
  return t;
}

Template Template::FromJson(std::string name, const Json& node) {
  Template t;
  t.m_name = std::move(name);
  // The JSON is copied once into a shared constant node, so copies of the Template are cheap and
  // the caller's node may go away.
  t.m_node = std::make_shared<const Json>(node);
  return t;
}

void Template::ClearCache() { TemplateCache().clear(); }

// [SECTION] Public entry points

static GameObject* BuildAndActivate(const Json& node, const std::string& label, Transform* parent,
                                    const Vector3* position, const Quaternion* rotation,
                                    const std::string* templateName = nullptr) {
  World* w = World::Current();
  if (!w) {
    LogError("[Content] no world to build " + label + " in");
    return nullptr;
  }
  SceneBuilder builder(label);
  // Enters the template being built at the outermost level, so that a nested use of its own name
  // is caught at once.
  if (templateName) builder.BuildingTemplate(*templateName);
  BuildContext& ctx = builder.NewContext();
  GameObject* root = builder.Build(node, parent, ctx, 0);
  if (!root) return nullptr;
  // Replaces the root's position from the JSON; scale has no argument and stays as stored. Pose
  // and fields are both in place before ActivateBuilt, so hooks held back during the build find
  // them ready.
  if (position) root->transform()->SetPosition(*position);
  if (rotation) root->transform()->SetRotation(*rotation);
  builder.ApplyPendingFields();
  w->ActivateBuilt({root});
  return root;
}

GameObject* Instantiate(const Template& tmpl, const Vector3& position, const Quaternion& rotation, Transform* parent) {
  if (!tmpl.valid()) {
    LogError("Instantiate: invalid template");
    return nullptr;
  }
  return BuildAndActivate(*tmpl.node(), "template " + tmpl.name(), parent, &position, &rotation, &tmpl.name());
}

GameObject* Instantiate(const Template& tmpl, Transform* parent) {
  if (!tmpl.valid()) {
    LogError("Instantiate: invalid template");
    return nullptr;
  }
  return BuildAndActivate(*tmpl.node(), "template " + tmpl.name(), parent, nullptr, nullptr, &tmpl.name());
}

static Json SerializeWithMap(GameObject* root, const std::unordered_map<const GameObject*, size_t>& inside) {
  Json node = Json::object();
  Transform* t = root->transform();
  node["name"]   = root->name();
  node["active"] = root->activeSelf();
  node["layer"]  = root->layer();
  Vector3 p = t->localPosition(), s = t->localScale();
  Quaternion r = t->localRotation();
  node["position"] = Json::array({p.x, p.y, p.z});
  // All four components are written, because the reader would take three numbers for Euler angles.
  node["rotation"] = Json::array({r.x, r.y, r.z, r.w});
  node["scale"]    = Json::array({s.x, s.y, s.z});
  Json comps = Json::array();
  // Index 0 is left out; the transform travels as the position, rotation and scale above.
  for (size_t i = 1; i < root->componentCount(); ++i) {
    Component* c = root->componentAt(i);
    if (c->isDestroyed()) continue;
    Json cj = Json::object();
    JsonFieldWriter writer(cj, &inside);
    c->Fields(writer);
    Json full = Json::object();
    full["type"] = c->type().name;
    for (auto it = cj.begin(); it != cj.end(); ++it) full[it.key()] = it.value();
    comps.push_back(std::move(full));
  }
  node["components"] = std::move(comps);
  Json kids = Json::array();
  for (Transform* k : t->children())
    if (!k->isDestroyed()) kids.push_back(SerializeWithMap(k->gameObject(), inside));
  node["children"] = std::move(kids);
  return node;
}

// Numbers the hierarchy parent first and skips destroyed objects with all below them, as
// SerializeWithMap does. A root with children A and B, where A has a child A1, gives root 0, A 1,
// A1 2, B 3.
static std::unordered_map<const GameObject*, size_t> IndexHierarchy(GameObject* root) {
  std::unordered_map<const GameObject*, size_t> index;
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (g->isDestroyed()) continue;
    size_t n = index.size();
    index[g] = n;
    const auto& kids = g->transform()->children();
    // Pushed in reverse because the stack hands out the last one first, so children are numbered
    // in their own order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  return index;
}

Json SerializeObject(GameObject* root) {
  if (!root) return Json();
  return SerializeWithMap(root, IndexHierarchy(root));
}

// Copies by way of JSON, so the copy holds what the components' Fields methods visit; other
// members start as in a new component. References inside the hierarchy lead to the copies.
GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
  if (!IsAlive(original)) {
    LogError("Instantiate: the original is none");
    return nullptr;
  }
  Json node = SerializeObject(original);
  return BuildAndActivate(node, "copy of " + original->name(), parent, &position, &rotation);
}

GameObject* Instantiate(GameObject* original, Transform* parent) {
  if (!IsAlive(original)) {
    LogError("Instantiate: the original is none");
    return nullptr;
  }
  Json node = SerializeObject(original);
  return BuildAndActivate(node, "copy of " + original->name(), parent, nullptr, nullptr);
}

// Adds to the world and removes nothing; clearing the old scene is up to the caller. The roots
// share one context, so "#id" works between them. Nodes that fail are skipped, and the result is
// still true.
bool LoadSceneFromJson(const Json& scene, std::string_view label) {
  World* w = World::Current();
  if (!w) {
    LogError("LoadScene: no world");
    return false;
  }
  auto objs = scene.is_object() ? scene.find("objects") : scene.end();
  if (!scene.is_object() || objs == scene.end() || !objs->is_array()) {
    LogError("[Content] scene " + std::string(label) + " has no \"objects\" list");
    return false;
  }
  SceneBuilder builder("scene " + std::string(label));
  BuildContext& ctx = builder.NewContext();
  std::vector<GameObject*> roots;
  for (const Json& node : *objs)
    if (GameObject* go = builder.Build(node, nullptr, ctx, 0)) roots.push_back(go);
  builder.ApplyPendingFields();
  // Activated together after the loop, so no root starts while others are still missing or without
  // their fields.
  w->ActivateBuilt(roots);
  return true;
}

bool LoadScene(std::string_view name) {
  if (!Content::IsPlainName(name)) {
    LogError("LoadScene: \"" + std::string(name) + "\" is not a plain name");
    return false;
  }
  Json scene;
  if (!LoadJsonFile(Content::Path("scenes/" + std::string(name) + ".json"), scene, "scene")) return false;
  return LoadSceneFromJson(scene, name);
}

namespace {
// An empty string means no switch is waiting.
std::string& Pending() {
  static std::string pending;
  return pending;
}

bool& Held() {
  static bool held = false;
  return held;
}
}  // namespace

const std::string& PendingScene() { return Pending(); }
// While held, LoadSceneAsync only records the name. Releasing the hold does not schedule it: the
// holder reads PendingScene and then calls ClearPendingScene, since a name left behind makes later
// requests merely replace it.
void               HoldSceneSwitches(bool hold) { Held() = hold; }
void               ClearPendingScene() { Pending().clear(); }

// The switch waits for the frame's end, so the calling component is not destroyed in the middle of
// its own code. The last request wins: asking for A and then B in one frame runs one callback,
// which loads B.
void LoadSceneAsync(std::string_view name) {
  World* w = World::Current();
  if (!w || !Content::IsPlainName(name)) {
    LogError("LoadSceneAsync: \"" + std::string(name) + "\" " + (w ? "is not a plain name" : "has no world"));
    return;
  }
  const bool queued = !Pending().empty();
  Pending() = std::string(name);
  if (queued || Held()) return;  // the switch already waits for the frame's end, or is held
  w->AtFrameEnd([w] {
    // Copied and cleared before loading, so that a LoadSceneAsync call made while the new scene
    // starts up counts as a fresh request instead of being wiped afterwards.
    const std::string next = Pending();
    Pending().clear();
    if (next.empty()) return;  // cleared meanwhile
    // The old roots go before the new file is read, and a scene that fails to load does not bring
    // them back.
    w->DestroyRootsExcept([](const GameObject* go) { return IsKeptOnLoad(go); });
    if (LoadScene(next)) Log("[Engine] scene " + next + " loaded: " + std::to_string(w->objectCount()) + " objects");
    else LogError("[Engine] could not load the scene " + next);
  });
}

namespace {
std::vector<Ref<GameObject>>& KeptOnLoad() {
  static std::vector<Ref<GameObject>> kept;
  return kept;
}
}  // namespace

void DontDestroyOnLoad(GameObject* object) {
  if (!IsAlive(object)) return;
  // Scene switches test only root objects, so a kept object has to be a root itself; under a
  // parent it would go down with that parent.
  if (object->transform()->parent()) object->transform()->SetParent(nullptr, true);
  auto& kept = KeptOnLoad();
  // Drops entries whose objects have died, so the list does not grow over many scene switches.
  kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Ref<GameObject>& r) { return !r; }), kept.end());
  if (!IsKeptOnLoad(object)) kept.push_back(object);
}

bool IsKeptOnLoad(const GameObject* object) {
  for (const Ref<GameObject>& r : KeptOnLoad())
    if (r.Get() == object) return true;
  return false;
}

// Copies the fields through JSON onto a new component. References become "$slot:generation", so
// the copy points at the same objects as the original, even those in the original's own hierarchy.
Component* DuplicateComponent(const Component* original, GameObject* target) {
  if (!IsAlive(original) || !IsAlive(target)) {
    LogError("DuplicateComponent: original or target is none");
    return nullptr;
  }
  // Fields serves both reading and writing and so takes a non-const component; the writer itself
  // only reads the values it is given.
  Component* src = const_cast<Component*>(original);
  Json fields = WriteFields(src);
  Component* copy = target->AddComponent(original->type());
  if (!copy) return nullptr;
  ReadFields(copy, fields, "copy of " + original->type().name);
  return copy;
}

}  // namespace engine
