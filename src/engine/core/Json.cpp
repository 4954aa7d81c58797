#include "engine/core/Json.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

namespace {

// Builds the tree straight from the parser's events. nlohmann's own tree builder finds each
// key by a linear search of the ordered object, and its filtering builder rescans the parent
// list after every element; both make long lists or wide objects quadratic. Here a key is
// appended, and only a wide object keeps an index to find a repeated key (the last one wins,
// as with nlohmann).
class TreeBuilder {
public:
  TreeBuilder(Json& root, int maxDepth) : m_root(root), m_maxDepth(maxDepth) { m_stack.reserve(16); }

  bool null() { return Put(nullptr); }
  bool boolean(bool v) { return Put(v); }
  bool number_integer(Json::number_integer_t v) { return Put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(v); }
  bool string(Json::string_t& v) { return Put(std::move(v)); }
  bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))); }

  bool start_object(size_t) { return Open(Json::value_t::object); }
  bool start_array(size_t) { return Open(Json::value_t::array); }
  bool end_object() {
    if (m_stack.back().indexed) m_indexes.pop_back();
    m_stack.pop_back();
    return true;
  }
  bool end_array() {
    m_stack.pop_back();
    return true;
  }

  bool key(Json::string_t& k) {
    Frame& f       = m_stack.back();
    auto&  members = static_cast<Members&>(*f.value->get_ptr<Json::object_t*>());
    if (members.size() < kIndexFrom) {
      for (auto& member : members)
        if (member.first == k) return Repeat(f, member.second);
    } else {
      if (!f.indexed) {
        f.indexed = true;
        auto& index = m_indexes.emplace_back();
        for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      auto& index = m_indexes.back();
      if (auto it = index.find(k); it != index.end()) return Repeat(f, members[it->second].second);
      index.emplace(k, members.size());
    }
    members.emplace_back(std::move(k), nullptr);
    f.slot = &members.back().second;
    return true;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    m_error = e.what();
    return false;
  }

  bool               tooDeep = false;
  const std::string& error() const { return m_error; }

private:
  using Members = Json::object_t::Container;
  static constexpr size_t kIndexFrom = 16;  // narrower objects are searched

  struct Frame {
    Json* value   = nullptr;
    Json* slot    = nullptr;  // objects: where the value of the last key goes
    bool  indexed = false;    // a wide object: its key index is the last of m_indexes
  };

  // A repeated key: its new value replaces the old one in the old place.
  bool Repeat(Frame& f, Json& existing) {
    existing = nullptr;
    f.slot   = &existing;
    return true;
  }

  template <class V>
  Json* Place(V&& v) {
    if (m_stack.empty()) {
      m_root = Json(std::forward<V>(v));
      return &m_root;
    }
    Frame& f = m_stack.back();
    if (f.value->is_array()) return &f.value->get_ptr<Json::array_t*>()->emplace_back(std::forward<V>(v));
    *f.slot = Json(std::forward<V>(v));
    return f.slot;
  }

  template <class V>
  bool Put(V&& v) {
    Place(std::forward<V>(v));
    return true;
  }

  bool Open(Json::value_t kind) {
    if (int(m_stack.size()) >= m_maxDepth) {
      tooDeep = true;
      return false;
    }
    Json* placed = Place(kind);
    // Most objects hold a few keys: room for them at once spares growing one key at a time.
    if (kind == Json::value_t::object) placed->get_ptr<Json::object_t*>()->reserve(4);
    m_stack.push_back(Frame{placed, nullptr, false});
    return true;
  }

  Json&                                                 m_root;
  int                                                   m_maxDepth;
  std::vector<Frame>                                    m_stack;
  std::vector<std::unordered_map<std::string, size_t>> m_indexes;
  std::string                                           m_error;
};

}  // namespace

bool ParseJson(std::string_view text, Json& out, std::string& outError, const JsonLimits& limits) {
  if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF)
    text.remove_prefix(3);
  if (text.size() > limits.maxBytes) {
    outError = "text of " + std::to_string(text.size()) + " bytes is over the limit of " +
               std::to_string(limits.maxBytes);
    return false;
  }
  // Depth is checked while parsing, so a hostile file never builds a deep tree.
  Json        parsed;
  TreeBuilder builder(parsed, limits.maxDepth);
  bool        ok = false;
  try {
    ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const std::exception& e) {
    outError = e.what();
    return false;
  }
  if (!ok) {
    outError = builder.tooDeep ? "nesting deeper than " + std::to_string(limits.maxDepth)
               : builder.error().empty() ? std::string("the text is not JSON")
                                         : builder.error();
    return false;
  }
  out = std::move(parsed);
  return true;
}

bool JsonToFloat(const Json& value, float& out) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
  out = float(d);
  return true;
}

bool JsonToInt32(const Json& value, int32_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    out = int32_t(u);
    return true;
  }
  if (!value.is_number_integer()) return false;
  const int64_t i = value.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
  out = int32_t(i);
  return true;
}

std::string ClipForLog(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string DumpJson(const Json& value) {
  return value.dump(4, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace engine
