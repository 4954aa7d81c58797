#pragma once
// Reads a companion content file as JSON, logging a missing or unreadable file under a tag.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Json.h"

namespace quom {

bool ReadContentJson(const std::string& path, std::string_view logTag, size_t maxBytes, engine::Json& out);

}  // namespace quom
