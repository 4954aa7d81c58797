/*
 * Holds one list of argument strings for the whole process, built on first use, replaced whole by
 * SetArguments and emptied by Reset.
 */
#include "core/director/GameOptions.h"

namespace quom {

namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void GameOptions::SetArguments(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }
const std::vector<std::string>& GameOptions::arguments() { return Arguments(); }
void GameOptions::Reset() { Arguments().clear(); }

}  // namespace quom
