// The outfit stand-in's save text.
#include "core/standins/Outfit.h"

#include <charconv>

#include "core/director/GameDirector.h"
#include "engine/core/Log.h"

namespace quom {

// The pointer goes into pieces, so it lasts only until ResolvePieces rebuilds that list or the
// outfit is destroyed.
const ClothingPreset* Outfit::GetClothingPiece(int index) const {
  return index >= 0 && index < int(pieces.size()) ? &pieces[size_t(index)] : nullptr;
}

// Copies each preset it finds. An unknown name stays in clothing and is still saved, so the two
// lists can differ in length and their indices need not match.
void Outfit::ResolvePieces() {
  pieces.clear();
  const GameDirector* director = GameDirector::instance.Get();
  if (!director) {
    if (!clothing.empty()) engine::LogError("[Outfit] No wardrobe to find the clothing in");
    return;
  }
  for (const std::string& name : clothing)
    if (const ClothingPreset* piece = director->FindClothing(name)) pieces.push_back(*piece);
}

// Base pieces come first, in wardrobe order. A requested name that is also a base piece is listed
// twice.
std::shared_ptr<Outfit> Outfit::Create(const std::vector<std::string>& pieceNames) {
  auto outfit = std::make_shared<Outfit>();
  if (const GameDirector* director = GameDirector::instance.Get())
    for (const ClothingPreset& piece : director->wardrobe())
      if (piece.basePiece) outfit->clothing.push_back(piece.assetName);
  outfit->clothing.insert(outfit->clothing.end(), pieceNames.begin(), pieceNames.end());
  outfit->ResolvePieces();
  return outfit;
}

// Pieces "a" and "b" give "2*a*b", no clothing gives "0". Names must not contain "*", or Parse
// counts too many parts.
std::string Outfit::Serialize() const {
  std::string out = std::to_string(clothing.size());
  for (const std::string& piece : clothing) out += "*" + piece;
  return out;
}

std::shared_ptr<Outfit> Outfit::Parse(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t star = text.find('*', start);
    parts.push_back(text.substr(start, star == std::string::npos ? std::string::npos : star - start));
    if (star == std::string::npos) break;
    start = star + 1;
  }
  size_t count = 0;
  const std::string& head = parts[0];
  auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), count);
  // "2*a*b" splits into three parts and passes; "2*a" and "2x*a*b" are refused.
  if (ec != std::errc() || end != head.data() + head.size() || count != parts.size() - 1) return nullptr;
  auto outfit = std::make_shared<Outfit>();
  outfit->clothing.assign(parts.begin() + 1, parts.end());
  outfit->ResolvePieces();
  return outfit;
}

// The text and callback are taken by value because they must outlive the caller's arguments across
// the frame wait.
engine::Routine Outfit::Deserialize(std::string text, std::function<void(std::shared_ptr<Outfit>)> onFinish) {
  if (text.empty()) {
    if (onFinish) onFinish(nullptr);
    co_return;
  }
  co_await engine::NextFrame();
  std::shared_ptr<Outfit> outfit = Parse(text);
  if (!outfit) engine::LogError("[Outfit] Could not parse outfit: " + text);
  if (onFinish) onFinish(std::move(outfit));
}

}  // namespace quom
