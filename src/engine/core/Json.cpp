#include "engine/core/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

// A reader for the JSON the game's own files hold, sending the builder the events nlohmann's
// parser would, several times quicker than its lexer (which copies every character into a
// token and asks for each one through an input adapter). What it does not take on, it leaves:
// an escaped code point, a number the library would read as infinity or zero, and every fault.
// The text is then read again from the start by the library's parser, so errors and unusual
// texts read exactly as before.
class FastReader {
public:
  enum class Result { DONE, LEFT };

  FastReader(std::string_view text, TreeBuilder& builder)
      : m_p(text.data()), m_end(text.data() + text.size()), m_builder(builder) {}

  Result Run() {
    SkipSpace();
    if (!Value()) return Result::LEFT;
    SkipSpace();
    return m_p == m_end ? Result::DONE : Result::LEFT;
  }

private:
  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  void SkipSpace() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }

  bool Value() {
    if (m_p == m_end) return false;
    switch (*m_p) {
      case '{': return Object();
      case '[': return Array();
      case '"': return String(m_string) && m_builder.string(m_string);
      case 't': return Word("true", 4) && m_builder.boolean(true);
      case 'f': return Word("false", 5) && m_builder.boolean(false);
      case 'n': return Word("null", 4) && m_builder.null();
      default: return Number();
    }
  }

  bool Word(const char* word, size_t n) {
    if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
    m_p += n;
    return true;
  }

  // The comma-separated entries of an object or an array after its opening bracket, each read by
  // `entry`, up to and past the closing bracket.
  template <typename Entry> bool Entries(char close, Entry entry) {
    SkipSpace();
    if (m_p != m_end && *m_p == close) {
      ++m_p;
      return true;
    }
    for (;;) {
      if (!entry()) return false;
      SkipSpace();
      if (m_p == m_end) return false;
      if (*m_p == ',') {
        ++m_p;
        SkipSpace();
        continue;
      }
      if (*m_p != close) return false;
      ++m_p;
      return true;
    }
  }

  bool Object() {
    ++m_p;
    if (!m_builder.start_object(size_t(-1))) return false;
    const bool read = Entries('}', [this] {
      if (m_p == m_end || *m_p != '"' || !String(m_key) || !m_builder.key(m_key)) return false;
      SkipSpace();
      if (m_p == m_end || *m_p != ':') return false;
      ++m_p;
      SkipSpace();
      return Value();
    });
    return read && m_builder.end_object();
  }

  bool Array() {
    ++m_p;
    if (!m_builder.start_array(size_t(-1))) return false;
    return Entries(']', [this] { return Value(); }) && m_builder.end_array();
  }

  // The length of the well-formed UTF-8 sequence at p (the ranges the library accepts), else 0.
  static size_t Utf8(const unsigned char* p, const unsigned char* end) {
    auto in = [&](size_t i, unsigned lo, unsigned hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
    const unsigned c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
  }

  bool String(std::string& out) {
    ++m_p;
    out.clear();
    const char* run = m_p;
    for (;;) {
      if (m_p == m_end) return false;
      const auto c = static_cast<unsigned char>(*m_p);
      if (c == '"') {
        out.append(run, m_p);
        ++m_p;
        return true;
      }
      if (c == '\\') {
        out.append(run, m_p);
        if (++m_p == m_end) return false;
        switch (*m_p) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          default: return false;  // \u and faults: the library's
        }
        run = ++m_p;
        continue;
      }
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++m_p;
        continue;
      }
      const size_t n = Utf8(reinterpret_cast<const unsigned char*>(m_p), reinterpret_cast<const unsigned char*>(m_end));
      if (n == 0) return false;
      m_p += n;
    }
  }

  // As the library reads numbers: a whole number without a sign is unsigned, with one signed,
  // and either is a double when it does not fit; the grammar is JSON's.
  bool Number() {
    const char* start = m_p;
    if (*m_p == '-') ++m_p;
    if (m_p == m_end) return false;
    if (*m_p == '0') ++m_p;
    else if (*m_p >= '1' && *m_p <= '9')
      while (m_p != m_end && Digit(*m_p)) ++m_p;
    else return false;
    bool whole = true;
    if (m_p != m_end && *m_p == '.') {
      if (++m_p == m_end || !Digit(*m_p)) return false;
      while (m_p != m_end && Digit(*m_p)) ++m_p;
      whole = false;
    }
    if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p;
      if (m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (m_p == m_end || !Digit(*m_p)) return false;
      while (m_p != m_end && Digit(*m_p)) ++m_p;
      whole = false;
    }
    if (whole) {
      if (*start == '-') {
        int64_t v = 0;
        if (auto r = std::from_chars(start, m_p, v); r.ec == std::errc() && r.ptr == m_p) return m_builder.number_integer(v);
      } else {
        uint64_t v = 0;
        if (auto r = std::from_chars(start, m_p, v); r.ec == std::errc() && r.ptr == m_p) return m_builder.number_unsigned(v);
      }
    }
    double d = 0;
    auto   r = std::from_chars(start, m_p, d);
    if (r.ec != std::errc() || r.ptr != m_p) return false;  // out of range: the library's
    return m_builder.number_float(d, m_token);
  }

  const char*  m_p;
  const char*  m_end;
  TreeBuilder& m_builder;
  std::string  m_string, m_key;
  const std::string m_token;  // the builder does not read a number's text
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
  Json parsed;
  try {
    TreeBuilder fastBuilder(parsed, limits.maxDepth);
    if (FastReader(text, fastBuilder).Run() == FastReader::Result::DONE) {
      out = std::move(parsed);
      return true;
    }
  } catch (const std::exception& e) {
    outError = e.what();
    return false;
  }
  parsed = Json();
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
