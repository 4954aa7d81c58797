#pragma once
// The save file's records as JSON: keys in record field order, every key always written.
// Reading checks every value and drops as little as it can (logged): a bad property alone, a
// bad pose alone, a companion's card name alone; a record whose names or kind do not read is
// kept as it was (QuomFile::unreadable...) and written back. Only a root that is not a save
// record fails. It caps what a file can ask for, high above any real game.

#include <cstddef>
#include <string>

#include "core/director/GameDirector.h"
#include "engine/core/Json.h"

namespace quom {

inline constexpr size_t kMaxSavedRecords    = 100000;  // "serializedAssets"
inline constexpr size_t kMaxSavedCompanions = 1000;    // "companionAssets"
inline constexpr size_t kMaxSavedProperties = 1000;    // per record
inline constexpr size_t kMaxSavedNameBytes  = 1024;    // names of objects, templates, cards, properties
inline constexpr size_t kMaxSavedValueBytes = size_t(1) << 20;

engine::Json QuomFileToJson(const GameDirector::QuomFile& file);
// False (outError says why) when the value is not a save file's root record. outSkipped
// counts the parts that were dropped (0: the whole file loaded).
bool QuomFileFromJson(const engine::Json& json, GameDirector::QuomFile& out, std::string& outError,
                      size_t* outSkipped = nullptr);

}  // namespace quom
