#pragma once
// The save file's records as JSON: keys in record field order, every key always written.
// Reading checks every value: a record with a missing or wrongly typed part is skipped (logged)
// and the rest of the file still loads; only a root that is not a save record fails.

#include <string>

#include "core/director/GameDirector.h"
#include "engine/core/Json.h"

namespace quom {

engine::Json QuomFileToJson(const GameDirector::QuomFile& file);
// False (outError says why) when the value is not a save file's root record.
bool QuomFileFromJson(const engine::Json& json, GameDirector::QuomFile& out, std::string& outError);

}  // namespace quom
