#pragma once
// Records the load did not restore: objects it could not find, make or apply them to, and
// companions who were never initialised (no companion in the pool, a card or a restoration
// that did not finish in time). The next save writes them back unchanged, so what this run
// could not use is not lost with it.

#include <memory>
#include <vector>

#include "core/director/GameDirector.h"

namespace quom {

class LoadLeftovers {
public:
  using QuomFile = GameDirector::QuomFile;

  static void Clear();  // a new load starts
  static void AddObject(const QuomFile::SerializedAsset& record);
  // The returned flag is set when she has been restored; until then her record is kept.
  static std::shared_ptr<bool> AddCompanion(const QuomFile::SerializedCompanion& record);
  // The records of the file that did not read at all, kept as their text.
  static void AddUnreadable(const QuomFile& file);
  // Appends the records still left over, skipping any whose session name the file already
  // holds (the object came back meanwhile).
  static void AppendTo(QuomFile& file);

  static void Reset() { Clear(); }  // tests (see ProcessState.h)
};

}  // namespace quom
