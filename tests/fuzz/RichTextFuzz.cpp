// The rich-text tags of typed console lines: read, then laid out with the sizes they ask for.
#include "FuzzSupport.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"

QUOM_FUZZ_TARGET(richtext) {
  quom::fuzz::Setup();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const engine::RichText rich = engine::ParseRichText(text, 18, 72);
  if (rich.codepoints.size() != rich.styleOf.size()) __builtin_trap();
  std::vector<float> sizes(rich.codepoints.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const engine::RichTextStyle& s = rich.StyleAt(i);
    if (!(s.size >= 0 && s.size <= 72)) __builtin_trap();  // the cap holds whatever was typed
    sizes[i] = s.size;
  }
  static std::shared_ptr<engine::Font> font = engine::Font::Load(engine::UISettings().m_fontPath, 32, 256);
  engine::TextLayoutSettings settings;
  settings.fontSize = 18;
  (void)engine::LayoutText(*font, rich.codepoints, sizes.data(), engine::Rect(0, 0, 400, 300), settings);
  return 0;
}
