/*
 * Collects helpers for easing, angles, distances, UTF-8 and Base64 text, hierarchy search, arrow
 * lines and PNG loading, plus two blends that keep state. The plain helpers work from their
 * arguments alone. EaseBlend moves a float by the time passed to Update(); TransformBlend owns one
 * and uses its value as the fraction between a start pose and the pose given to Blend(), so
 * SetTarget() has to come first. LoadFileTexture is a routine that reports through a shared
 * request: it reads the header, checks the size, then reads and decodes the whole file and checks
 * the size again.
 */
#include "core/foundations/Tools.h"

#include "engine/core/Utf8.h"

#include <algorithm>
#include <fstream>

#include "engine/core/Files.h"
#include "engine/core/Time.h"
#include "engine/render/image/Image.h"

// [SECTION] EaseBlend
// [SECTION] Ratios and easing
// [SECTION] Bearings and angles
// [SECTION] Geometry
// [SECTION] Text and bytes
// [SECTION] Hierarchy
// [SECTION] Arrows
// [SECTION] File textures
// [SECTION] TransformBlend

namespace quom {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {
constexpr float kRad2Deg     = 57.29578f;
// Keeps timer / duration in EaseBlend away from a division by zero. A blend asked to last 0 s ends
// on the first update of at least this length.
constexpr float kMinDuration = 0.0001f;
}  // namespace

// [SECTION] EaseBlend

void Tools::EaseBlend::reset(float _target) {
  target = _target;
  curr   = _target;
  // With old equal to target, an Update() while the timer is still short of duration leaves the
  // value where it is.
  old    = _target;
}

void Tools::EaseBlend::StartBlend(float _target, float _duration) {
  // Starting from curr and not from the former target avoids a jump when a blend is redirected
  // midway: a blend from 0 to 10 that stands at 5 continues from 5.
  old      = curr;
  target   = _target;
  timer    = 0;
  duration = std::max(_duration, kMinDuration);
}

void Tools::EaseBlend::Update(float timeDelta) {
  // The clamp stops a long frame from overshooting, and a negative delta from running back past
  // the start.
  timer = std::clamp(timer + timeDelta, 0.0f, duration);
  if (timer >= duration) {
    // Land on the target exactly: old + (target - old) * 1 can miss it by a rounding step,
    // and callers loop until finished().
    curr = target;
    return;
  }
  // For example, 0.5 s into a 2 s blend from 0 to 8, t is 0.25, the eased fraction is 0.125 and
  // the value is 1.
  const float t = timer / duration;
  curr          = old + (target - old) * EaseInOutQuad(t);
}

// [SECTION] Ratios and easing

float Tools::GetClampedRatio(float lo, float hi, float test) {
  // Equal bounds would divide by zero below, so they are answered as a step.
  if (lo == hi) return test < lo ? 0.0f : 1.0f;
  const float r = std::clamp((test - lo) / (hi - lo), 0.0f, 1.0f);
  // Reversed bounds are turned round: lo 10, hi 0 and test 2.5 give r = 0.75, and the result is
  // 0.25, the distance from 0.
  return lo > hi ? 1.0f - r : r;
}

float Tools::RemapClamped(float low, float high, float lowOut, float highOut, float val) {
  // Unlike GetClampedRatio, a reversed input range is not turned round, because low has to map to
  // lowOut: low 10, high 0 and val 2.5 go 0.75 of the way to highOut.
  const float r = low == high ? (val < low ? 0.0f : 1.0f) : std::clamp((val - low) / (high - low), 0.0f, 1.0f);
  return lowOut + (highOut - lowOut) * r;
}

// The 0.01 absorbs float error before flooring; 2.98 is too far below 3 and still gives 2.
int32_t Tools::SafeFloorToInt(float f) { return engine::Mathf::FloorToInt(f + 0.01f); }

float Tools::EaseInQuad(float t) { return t * t; }
float Tools::EaseOutQuad(float t) { return (2.0f - t) * t; }
float Tools::EaseInOutQuad(float t) { return t < 0.5f ? 2.0f * t * t : (4.0f - 2.0f * t) * t - 1.0f; }
float Tools::EaseInOutCubic(float t) {
  // The halves also meet at 0.5, but the ends are flatter than in the quadratic form: t = 0.75
  // gives 0.9375.
  return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
}

// [SECTION] Bearings and angles

int Tools::GetSide(const Vector3& p, const Transform* reference) {
  if (!reference) return -1;
  // A point exactly on the plane through reference counts as behind, and so does any point when
  // there is no reference.
  return reference->InverseTransformPoint(p).z > 0.0f ? 1 : -1;
}

float Tools::FlatXZVectorToDegrees(const Vector3& vec) {
  if (vec.x == 0.0f && vec.z == 0.0f) return 0.0f;
  // The arguments are x, then z, so that 0 degrees is forward (+z) and 90 is right (+x).
  return std::atan2(vec.x, vec.z) * kRad2Deg;
}

float Tools::Bearing(const Transform* source, const Vector3& point) {
  if (!source) return 0.0f;
  const Vector3 from    = source->position();
  const float   heading = std::atan2(point.x - from.x, point.z - from.z) * kRad2Deg;
  // Repeat brings the difference into one turn, and the next line folds its upper half to negative
  // angles. Heading 10 with yaw 350 gives -340, then 20 to the right; heading 350 with yaw 10
  // gives 340, then -20.
  float         angle   = engine::Mathf::Repeat(heading - source->eulerAngles().y, 360.0f);
  if (angle > 180.0f) angle -= 360.0f;
  return angle;
}

float Tools::Pitch(const Transform* source, const Transform* toSource) {
  if (!source || !toSource) return 0.0f;
  // Working in the local frame includes the source's own tilt, so a point at the same height reads
  // as non-zero from a pitched source.
  const Vector3 local = source->InverseTransformPoint(toSource->position());
  const float   flat2 = local.x * local.x + local.z * local.z;
  if (flat2 == 0.0f) return 0.0f;
  return std::atan2(local.y, std::sqrt(flat2)) * kRad2Deg;
}

Vector3 Tools::FlatForward(const Vector3& forward) {
  const Vector3 flat(forward.x, 0.0001f, forward.z);
  const float   len = flat.magnitude();
  // The small fixed y keeps the length of finite input above this limit. The negated comparison
  // also catches a NaN length, for which a plain len <= limit would be false.
  if (!(len > 0.00001f)) return Vector3::zero();
  return flat / len;
}

// [SECTION] Geometry

Vector3 Tools::ClampWithinSphere(const Vector3& point, const Vector3& center, float radius) {
  const Vector3 offset = point - center;
  const float   dist   = offset.magnitude();
  // The zero test matters for a negative radius, where a point on the center would otherwise
  // divide by zero below.
  if (dist <= radius || dist == 0.0f) return point;
  return center + offset * (radius / dist);
}

float Tools::PointToSegmentDistance(const Vector3& lineA, const Vector3& lineB, const Vector3& point) {
  const Vector3 ab  = lineB - lineA;
  const float   len2 = ab.sqrMagnitude();
  if (len2 == 0.0f) return 0.0f;
  // The clamp makes points beyond an end measure to that end: for a segment from (0,0,0) to
  // (10,0,0) and the point (13,4,0), t is 1.3, clamped to 1, and the distance is 5.
  const float t = std::clamp(Vector3::Dot(point - lineA, ab) / len2, 0.0f, 1.0f);
  return (point - (lineA + ab * t)).magnitude();
}

float Tools::SqDistanceToLine(const Vector3& linePoint, const Vector3& lineDir, const Vector3& point) {
  // The cross product's length is the distance times the length of lineDir, so a direction of
  // length 2 gives four times the squared distance.
  return Vector3::Cross(lineDir, point - linePoint).sqrMagnitude();
}

float Tools::PointOnRayRatio(const Vector3& lineA, const Vector3& lineB, const Vector3& point) {
  const Vector3 ab  = lineB - lineA;
  const float   len = ab.magnitude();
  if (len == 0.0f) return 0.0f;
  // The dot product with the unit direction is a length along the line, and the second division
  // turns it into a fraction: 15 units along a 10 unit segment give 1.5.
  return Vector3::Dot(point - lineA, ab / len) / len;
}

float Tools::ColorDistance(const engine::Color32& c1, const engine::Color32& c2) {
  const int64_t rmean = (int64_t(c1.r) + int64_t(c2.r)) / 2;
  const int64_t r     = int64_t(c1.r) - int64_t(c2.r);
  const int64_t g     = int64_t(c1.g) - int64_t(c2.g);
  const int64_t b     = int64_t(c1.b) - int64_t(c2.b);
  // The mean red level shifts weight between red and blue: the redder the pair, the more a red
  // difference counts and the less a blue one. Black against white has rmean 127 and a sum of
  // 162308 + 260100 + 162562 = 584970, so the distance is about 764.8.
  const int64_t sum   = (((512 + rmean) * r * r) >> 8) + 4 * g * g + (((767 - rmean) * b * b) >> 8);
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

// [SECTION] Text and bytes

std::vector<uint8_t> Tools::UTF8ToByteArray(std::string_view input) {
  return std::vector<uint8_t>(input.begin(), input.end());
}

namespace {

bool ByteRangeOk(const std::vector<uint8_t>& input, int32_t index, int32_t count, const char* what) {
  // The signs are tested first because a negative value would become huge as size_t, and the sum
  // is formed after widening so that it cannot overflow int32_t. A range that ends exactly at the
  // last byte passes: 4+2 fits 6 bytes, 5+2 does not.
  if (index < 0 || count < 0 || size_t(index) + size_t(count) > input.size()) {
    engine::LogError(std::string(what) + ": range " + std::to_string(index) + "+" + std::to_string(count) +
                     " outside " + std::to_string(input.size()) + " bytes");
    return false;
  }
  return true;
}

// Broken sequences become U+FFFD, so the result is always valid UTF-8.
std::string DecodeUtf8(const uint8_t* p, size_t n) {
  std::string out;
  // Only a starting size: U+FFFD takes three bytes, so replacing broken bytes can make the result
  // longer than the input.
  out.reserve(n);
  for (uint32_t cp : engine::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p), n))) engine::AppendUtf8(out, cp);
  return out;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kBase64Alphabet: the result is the character's index there, such as 27 for 'b'.
// Padding gives -1 too, so the decoder has to handle '=' before it calls this.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Tools::UTF8ByteArrayToString(const std::vector<uint8_t>& input, int32_t index, int32_t count) {
  if (!ByteRangeOk(input, index, count, "Tools::UTF8ByteArrayToString")) return {};
  return DecodeUtf8(input.data() + index, size_t(count));
}

std::string Tools::ByteArrayToUTF8(const std::vector<uint8_t>& input, int32_t index, int32_t count) {
  return UTF8ByteArrayToString(input, index, count);
}

std::vector<uint8_t> Tools::StringToBase64ByteArray(std::string_view input) {
  std::string digits;
  digits.reserve(input.size());
  for (char c : input)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits += c;

  auto fail = [](const char* why) {
    engine::LogError(std::string("Tools::StringToBase64ByteArray: ") + why);
    return std::vector<uint8_t>{};
  };
  // White space is already gone, so only digits and padding count. Empty text passes and gives an
  // empty result without a log entry.
  if (digits.size() % 4 != 0) return fail("length is not a multiple of 4");

  std::vector<uint8_t> out;
  out.reserve(digits.size() / 4 * 3);
  for (size_t i = 0; i < digits.size(); i += 4) {
    const bool last = i + 4 == digits.size();
    int        v[4];
    int        pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = digits[i + size_t(k)];
      if (c == '=') {
        // Padding only closes the last group, and only its last one or two digits.
        if (!last || k < 2) return fail("misplaced padding");
        ++pad;
        v[k] = 0;
        continue;
      }
      // Once padding has begun, nothing but padding may follow, which refuses a group such as
      // "QQ=Q".
      if (pad > 0) return fail("misplaced padding");
      v[k] = Base64Value(c);
      if (v[k] < 0) return fail("not a Base64 digit");
    }
    // Four 6-bit values make 24 bits, which are cut into three bytes: "TWFu" has the values 19,
    // 22, 5 and 46 and gives 77, 97, 110. Each padding digit removes one byte from the end, so
    // "TQ==" gives 77 alone.
    const uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(uint8_t(bits >> 16));
    if (pad < 2) out.push_back(uint8_t(bits >> 8));
    if (pad < 1) out.push_back(uint8_t(bits));
  }
  return out;
}

std::string Tools::Base64ByteArrayToString(const std::vector<uint8_t>& input, int32_t index, int32_t count) {
  if (!ByteRangeOk(input, index, count, "Tools::Base64ByteArrayToString")) return {};
  const uint8_t* p = input.data() + index;
  const size_t   n = size_t(count);
  std::string    out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const size_t   left = n - i;
    // Bytes missing from the last group count as zero bits, and the '=' signs below mark how many
    // were missing: a single byte 77 becomes "TQ==".
    const uint32_t bits = (uint32_t(p[i]) << 16) | (left > 1 ? uint32_t(p[i + 1]) << 8 : 0u) |
                          (left > 2 ? uint32_t(p[i + 2]) : 0u);
    out += kBase64Alphabet[(bits >> 18) & 0x3F];
    out += kBase64Alphabet[(bits >> 12) & 0x3F];
    out += left > 1 ? kBase64Alphabet[(bits >> 6) & 0x3F] : '=';
    out += left > 2 ? kBase64Alphabet[bits & 0x3F] : '=';
  }
  return out;
}

// [SECTION] Hierarchy

Transform* Tools::SearchTransformFamily(Transform* branch, std::string_view target) {
  if (!branch) return nullptr;
  // Explicit stack: content hierarchies can be deep.
  std::vector<Transform*> stack{branch};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    if (t->gameObject()->name() == target) return t;
    const auto& kids = t->children();
    // Pushed in reverse so that the first child is popped first; otherwise, among siblings with
    // the same name, the last one would be found.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

// [SECTION] Arrows

std::vector<Vector3> Tools::ArrowLines(const Vector3& a, const Vector3& b, float shrinkPercent) {
  const Vector3 ab    = b - a;
  // Each end gives up half of the share: with shrinkPercent 0.2, an arrow 10 long runs from 1 to
  // 9.
  const Vector3 start = a + ab * (shrinkPercent * 0.5f);
  const Vector3 tip   = b - ab * (shrinkPercent * 0.5f);
  std::vector<Vector3> lines{start, tip};
  // The head strokes are 0.04 units long whatever the length of the shaft. A shaft without a
  // direction has no head, so only its two points are returned; otherwise there are six points,
  // which the drawing helpers read in pairs.
  const Vector3 back = (start - tip).normalized() * 0.04f;
  if (back.sqrMagnitude() == 0.0f) return lines;
  lines.push_back(tip);
  lines.push_back(tip + Quaternion::AngleAxis(30.0f, Vector3::up()) * back);
  lines.push_back(tip);
  lines.push_back(tip + Quaternion::AngleAxis(-30.0f, Vector3::up()) * back);
  return lines;
}

// [SECTION] File textures

namespace {

// Cuts at the last slash of either kind, so paths that mix both also end up as the bare file name,
// extension included.
std::string FileTextureName(const std::string& filename) {
  std::string name = filename;
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (size_t back = name.find_last_of('\\'); back != std::string::npos) name = name.substr(back + 1);
  return name;
}

// The first bytes of the file, enough for the image header. False with a reason on failure.
bool ReadFileHead(const std::string& path, std::vector<uint8_t>& out, std::string& outError) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    outError = engine::FileExists(path) ? "cannot open file" : "file not found";
    return false;
  }
  out.resize(64);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
  // Shrinks the buffer to what was really read. A short file gives a short head, and an empty file
  // an empty one, which LoadFileTexture reports separately.
  out.resize(size_t(in.gcount()));
  return true;
}

// Width and height from a PNG's first chunk, which the format fixes as IHDR right after the
// signature; no decoder involved, so a file cut short or padded with metadata reads the same.
bool ReadPngSize(const std::vector<uint8_t>& head, int& outWidth, int& outHeight) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The 24 bytes are the signature (8), chunk length (4), chunk type (4), width (4) and height
  // (4). The length test comes first so that the comparison and the reads below stay inside the
  // buffer.
  if (head.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), head.begin())) return false;
  if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return false;
  auto be32 = [&](size_t at) {
    return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
           uint32_t(head[at + 3]);
  };
  const uint32_t w = be32(16), h = be32(20);
  // The upper limit also guarantees that both values fit into int in the casts below.
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
  outWidth  = int(w);
  outHeight = int(h);
  return true;
}

// If a size is listed twice, the lower index is returned. An empty list matches nothing, so it
// refuses every image, while a request without a list accepts any size.
int MatchSize(const std::vector<engine::Vector2Int>& sizes, int width, int height) {
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].x == width && sizes[i].y == height) return int(i);
  return -1;
}

void RefuseSize(Tools::FileTextureRequest& r) {
  r.result.reset();
  r.targetSizeIndex = -1;
  r.error           = r.targetSizeError ? *r.targetSizeError : std::string("Invalid image size!");
}

}  // namespace

engine::Routine Tools::LoadFileTexture(std::shared_ptr<FileTextureRequest> request) {
  if (!request) {
    engine::LogError("[FILE TEXTURE] no request");
    co_return;
  }
  FileTextureRequest& r = *request;  // the routine's frame keeps the request alive
  // Clears the results of an earlier run, so that a request used again cannot show an old texture
  // or error.
  r.result.reset();
  r.error.reset();
  r.targetSizeIndex = -1;
  engine::LogDebug("[FILE TEXTURE] " + r.filename);

  // The read happens in a later frame, as the file request of a platform loader would.
  co_await engine::NextFrame();

  const std::string couldNotLoad = "[FILE TEXTURE] Could not load [" + r.filename + "] ";
  std::vector<uint8_t> head;
  std::string          why;
  if (!ReadFileHead(r.filename, head, why)) {
    engine::LogError(couldNotLoad + why);
    co_return;
  }
  if (head.empty()) {
    engine::LogError("[FILE TEXTURE] Could not read from handle [" + r.filename + "] empty file");
    co_return;
  }

  // Outside files can be huge: the header decides before any pixel memory is taken.
  int width = 0, height = 0;
  if (!ReadPngSize(head, width, height)) {
    engine::LogError(couldNotLoad + "not a readable image");
    co_return;
  }
  // A refused size sets r.error, while the load failures around it are only logged, so the caller
  // can tell the two apart.
  if (r.targetSizes && MatchSize(*r.targetSizes, width, height) < 0) {
    RefuseSize(r);
    co_return;
  }

  std::vector<uint8_t> data;
  if (!engine::ReadBinaryFile(r.filename, data, kMaxTextureFileBytes, &why)) {
    engine::LogError(couldNotLoad + why);
    co_return;
  }
  // Starts as 1 x 1; the size checked further down is the one the decode leaves in it.
  auto texture = std::make_shared<engine::Texture2D>(1, 1);
  if (!engine::DecodePNG(data.data(), data.size(), *texture)) {
    engine::LogError(couldNotLoad + "undecodable image data");
    co_return;
  }

  texture->name     = FileTextureName(r.filename);
  texture->wrapMode = engine::TextureWrapMode::Clamp;

  if (r.targetSizes) {
    // Checked again on the decoded size: the file may have changed since its header was read.
    r.targetSizeIndex = MatchSize(*r.targetSizes, texture->width(), texture->height());
    if (r.targetSizeIndex < 0) {
      RefuseSize(r);
      co_return;
    }
  }
  // Handed over last, so a request that holds a texture has passed every check above.
  r.result = std::move(texture);
}

// [SECTION] TransformBlend

void TransformBlend::SetTarget(bool _cacheTransform, Transform* _target, bool _localPosBlend, bool _localRotBlend,
                               float start, float end, float duration) {
  cacheTransform = _cacheTransform;
  target         = _target;
  localPosBlend  = _localPosBlend;
  localRotBlend  = _localRotBlend;
  // The start pose is taken in the same space in which Blend() will write it. Without caching,
  // Blend() reads the pose anew on each step.
  if (cacheTransform && _target) {
    startPos = localPosBlend ? _target->localPosition() : _target->position();
    startRot = localRotBlend ? _target->localRotation() : _target->rotation();
  }
  // The fields are set directly because StartBlend() would begin from the value the previous blend
  // left, not from start.
  blend.old      = start;
  blend.curr     = start;
  blend.target   = end;
  blend.timer    = 0;
  blend.duration = std::max(duration, kMinDuration);
}

void TransformBlend::Blend(const Vector3& pos, const Quaternion& rot) {
  // Fetched again on every step, since the transform may have gone since SetTarget(). The return
  // below comes before the timer advances, so blend.finished() does not change while there is no
  // target.
  Transform* t = target.Get();
  if (!t) {
    engine::LogError("TRANSFORM BLEND TARGET IS NULL!");
    return;
  }
  blend.Update(engine::Time::deltaTime());
  if (!cacheTransform) {
    startPos = t->localPosition();
    startRot = t->localRotation();
  }
  const float   v      = blend.value();
  // The fraction may leave 0..1 when SetTarget() was given such bounds; an end of 1.2 carries the
  // pose past pos.
  const Vector3 newPos = Vector3::LerpUnclamped(startPos, pos, v);
  const Quaternion newRot = Quaternion::LerpUnclamped(startRot, rot, v);
  // Position and rotation choose their space separately, so one can follow the parent while the
  // other is held in world space.
  if (localPosBlend) t->SetLocalPosition(newPos);
  else t->SetPosition(newPos);
  if (localRotBlend) t->SetLocalRotation(newRot);
  else t->SetRotation(newRot);
}

void TransformBlend::LocalBlend(Transform* target, const Vector3& pos, const Quaternion& rot, float blend) {
  if (!engine::IsAlive(target)) return;
  // Starts from the current pose and keeps no state, so repeated calls cover a share of what is
  // left: from 0 toward 10 with blend 0.5, the steps reach 5, then 7.5.
  target->SetLocalPositionAndRotation(Vector3::LerpUnclamped(target->localPosition(), pos, blend),
                                      Quaternion::LerpUnclamped(target->localRotation(), rot, blend));
}

void TransformBlend::WorldBlend(Transform* target, const Vector3& pos, const Quaternion& rot, float blend) {
  // A dead target is skipped without a log entry, unlike in Blend(). Here pos and rot are world
  // values.
  if (!engine::IsAlive(target)) return;
  target->SetPositionAndRotation(Vector3::LerpUnclamped(target->position(), pos, blend),
                                 Quaternion::LerpUnclamped(target->rotation(), rot, blend));
}

}  // namespace quom
