// The language file.
#include "FuzzSupport.h"
#include "core/sound/Language.h"

// Hands the raw bytes to the parser as a view, with no JSON step before it.
QUOM_FUZZ_TARGET(language) {
  quom::fuzz::Setup();
  quom::Language  lang;
  std::string     error;
  (void)quom::Language::Parse(std::string_view(reinterpret_cast<const char*>(data), size), lang, error);
  return 0;
}
