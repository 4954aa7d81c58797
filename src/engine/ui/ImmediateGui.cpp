#include "engine/ui/ImmediateGui.h"

#include <algorithm>
#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "engine/core/Utf8.h"
#include "engine/input/Input.h"
#include "engine/render/GLPrivate.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"

namespace engine {

namespace {

struct GuiState {
  Callback<void()> panels;
  ImGuiContext*    context = nullptr;
  uint32_t         glGeneration = 0;  // context generation the GL objects belong to; 0: none
  Vector2          mouse{-1e6f, -1e6f};
  bool             mouseDown = false;
  // The left button was already held when the first panel came: the GUI takes it as up until it
  // is let go, so a panel that appears under a held finger is not pressed by its lifting.
  bool             heldBeforePanels = false;
  float            wheel = 0;
  int              vertices = 0;
  bool             inFrame = false;
  Vector2          frameSize;
  // The UI's font, holding the glyphs texts have asked for so far (the atlas is built again
  // when a text brings new ones).
  ImFont*             uiFont = nullptr;
  std::set<ImWchar>   glyphs;
  bool                glyphsChanged = true;
  ImVector<ImWchar>   ranges;
  bool                fontMissingLogged = false;
};
GuiState& G() {
  // Never destroyed: owners that go at exit (an installed phone host, say) still remove their
  // panels after the static objects made later than them are gone.
  static GuiState* s = new GuiState;
  return *s;
}

bool EnsureContext() {
  GuiState& g = G();
  if (g.context) return true;
  IMGUI_CHECKVERSION();
  g.context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // never writes a layout file into the working folder
  io.LogFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the atlas; the GL backend uploads it
  return true;
}

void EnsureBackend() {
  GuiState& g = G();
  if (!Graphics::ready()) return;
  uint32_t gen = Graphics::contextGeneration();
  if (g.glGeneration == gen) return;
  if (g.glGeneration != 0) ImGui_ImplOpenGL3_Shutdown();
  g.glGeneration = 0;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    LogError("[UI] the immediate-mode GUI could not start its GL renderer");
    return;
  }
  g.glGeneration = gen;
}

constexpr float kUiFontPixels = 32;  // atlas raster size; labels scale from it

std::string UiFontPath() {
  std::string path = UISettings::Get().m_fontPath;
  if (!path.empty() && path[0] != '/') path = Content::Path(path);
  return path;
}

// Builds the font atlas again when texts asked for glyphs it lacks; before a frame begins.
void RebuildFontsIfNeeded() {
  GuiState& g = G();
  if (!g.glyphsChanged) return;
  g.glyphsChanged = false;
  ImGuiIO& io = ImGui::GetIO();
  const bool hadTexture = io.Fonts->TexID != nullptr;
  io.Fonts->Clear();
  io.Fonts->AddFontDefault();  // the windows' own font stays as it was
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
  for (ImWchar c : g.glyphs) builder.AddChar(c);
  g.ranges.clear();
  builder.BuildRanges(&g.ranges);
  ImFontConfig config;
  config.OversampleH = 1;
  config.PixelSnapH  = true;
  const std::string path = UiFontPath();
  g.uiFont = FileExists(path) ? io.Fonts->AddFontFromFileTTF(path.c_str(), kUiFontPixels, &config, g.ranges.Data) : nullptr;
  if (!g.uiFont && !g.fontMissingLogged) {
    g.fontMissingLogged = true;
    LogError("[UI] the immediate-mode GUI has no UI font (" + path + "): labels use the built-in one");
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (hadTexture && g.glGeneration != 0 && g.glGeneration == Graphics::contextGeneration()) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
}

// Remembers the glyphs of a text; new ones rebuild the atlas before the next frame.
void NoteGlyphs(std::string_view text) {
  GuiState& g = G();
  for (uint32_t c : DecodeUtf8(text))
    if (c >= 0x20 && c <= 0xFFFF && g.glyphs.insert(ImWchar(c)).second) g.glyphsChanged = true;
}

ImVec2 Pt(float x, float y) { return ImVec2(x, y); }
ImU32  Col(const Color& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

// Runs after the render system has drawn the cameras into the screen.
class ImmediateGuiSystem : public WorldSystem {
public:
  // The pointer as the devices give it (also while the game's view of it is held back).
  void Input() override {
    ImmediateGui::FeedMouse(engine::Input::mousePosition(), engine::Input::GetMouseButtonRaw(0));
  }
  void Render() override {
    if (G().panels.Count() == 0) {
      G().vertices = 0;  // nothing shows now, so a screenshot has nothing to draw again
      return;
    }
    ImmediateGui::RunFrame(Time::unscaledDeltaTime(), UISystem::ScreenSize());
  }
  int order() const override { return 200; }
};

}  // namespace

CallbackKey ImmediateGui::AddPanel(std::function<void()> panel) {
  // The system is made here, outside any frame phase.
  if (World* w = World::Current()) w->GetOrCreateSystem<ImmediateGuiSystem>();
  GuiState& g = G();
  if (g.panels.Count() == 0 && engine::Input::GetMouseButtonRaw(0)) {
    g.mouseDown        = true;
    g.heldBeforePanels = true;
  }
  return g.panels.Add(std::move(panel));
}

void ImmediateGui::RemovePanel(const CallbackKey& key) { G().panels.Remove(key); }
size_t ImmediateGui::panelCount() { return G().panels.Count(); }

bool ImmediateGui::Begin(const char* title, bool* open) { return G().inFrame && ImGui::Begin(title, open); }
void ImmediateGui::End() {
  if (G().inFrame) ImGui::End();
}
void ImmediateGui::Text(std::string_view text) {
  if (G().inFrame) ImGui::TextUnformatted(text.data(), text.data() + text.size());
}
bool ImmediateGui::Button(const char* label) { return G().inFrame && ImGui::Button(label); }
bool ImmediateGui::Checkbox(const char* label, bool* value) { return G().inFrame && value && ImGui::Checkbox(label, value); }
bool ImmediateGui::SliderFloat(const char* label, float* value, float min, float max) {
  return G().inFrame && value && ImGui::SliderFloat(label, value, min, max);
}
void ImmediateGui::SameLine() {
  if (G().inFrame) ImGui::SameLine();
}
void ImmediateGui::Separator() {
  if (G().inFrame) ImGui::Separator();
}

bool ImmediateGui::Rect::Contains(const Vector2& p) const {
  return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
}

void ImmediateGui::FillRect(const Rect& r, const Color& color) {
  if (!G().inFrame) return;
  ImGui::GetForegroundDrawList()->AddRectFilled(Pt(r.x, r.y), Pt(r.x + r.width, r.y + r.height), Col(color));
}

void ImmediateGui::DrawTexture(const Rect& r, Texture2D& texture) {
  GuiState& g = G();
  if (!g.inFrame) return;
  const GLuint id = (g.glGeneration != 0 && Graphics::ready()) ? gl::UploadTexture(texture) : 0;
  if (id == 0) return;  // nothing to draw into without a GL context
  // The texture's rows run bottom first; the GUI's y runs down.
  ImGui::GetForegroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(intptr_t(id)), Pt(r.x, r.y),
                                           Pt(r.x + r.width, r.y + r.height), Pt(0, 1), Pt(1, 0));
}

void ImmediateGui::Label(const Rect& r, std::string_view text, float pixelSize, const Color& color, bool centred) {
  GuiState& g = G();
  if (!g.inFrame || text.empty()) return;
  NoteGlyphs(text);
  ImFont*     font = g.uiFont ? g.uiFont : ImGui::GetFont();
  const float size = std::clamp(pixelSize, 1.0f, 512.0f);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t cut = text.find('\n', start);
    lines.push_back(text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  const float lineHeight = size * 1.15f;
  float y = centred ? r.y + (r.height - lineHeight * float(lines.size())) / 2 : r.y;
  for (std::string_view line : lines) {
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size());
    const float  x      = centred ? r.x + (r.width - extent.x) / 2 : r.x;
    list->AddText(font, size, Pt(x, y), Col(color), line.data(), line.data() + line.size());
    y += lineHeight;
  }
}

bool ImmediateGui::InvisibleButton(const char* id, const Rect& r) {
  if (!G().inFrame || !id || r.width < 1 || r.height < 1) return false;
  // A window of its own, without looks, holds the button where the rect is.
  ImGui::SetNextWindowPos(Pt(r.x, r.y));
  ImGui::SetNextWindowSize(Pt(r.width, r.height));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Pt(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  bool pressed = false;
  if (ImGui::Begin(id, nullptr, flags)) pressed = ImGui::InvisibleButton(id, Pt(r.width, r.height));
  ImGui::End();
  ImGui::PopStyleVar(2);
  return pressed;
}

Vector2 ImmediateGui::frameSize() { return G().frameSize; }

bool ImmediateGui::HasGlyph(uint32_t codepoint) {
  const GuiState& g = G();
  return g.uiFont && codepoint <= 0xFFFF && g.uiFont->FindGlyphNoFallback(ImWchar(codepoint)) != nullptr;
}

void ImmediateGui::FeedMouse(const Vector2& screen, bool leftDown, float wheel) {
  GuiState& g = G();
  g.mouse = screen;
  g.mouseDown = leftDown;
  g.wheel += wheel;
}

bool ImmediateGui::WantsPointer() { return G().context && ImGui::GetIO().WantCaptureMouse; }
int ImmediateGui::lastVertexCount() { return G().vertices; }

void ImmediateGui::RunFrame(float deltaTime, const Vector2& screenSize) {
  GuiState& g = G();
  if (g.inFrame || !EnsureContext()) return;
  ImGui::SetCurrentContext(g.context);
  EnsureBackend();
  RebuildFontsIfNeeded();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(Mathf::Max(1.0f, screenSize.x), Mathf::Max(1.0f, screenSize.y));
  io.DeltaTime   = deltaTime > 0 ? deltaTime : 1.0f / 60.0f;
  // The GUI counts y down from the top.
  io.MousePos     = ImVec2(g.mouse.x, screenSize.y - g.mouse.y);
  if (!g.mouseDown) g.heldBeforePanels = false;
  io.MouseDown[0] = g.mouseDown && !g.heldBeforePanels;
  io.MouseWheel   = g.wheel;
  g.wheel = 0;
  g.frameSize = Vector2(io.DisplaySize.x, io.DisplaySize.y);
  if (g.glGeneration != 0) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  g.inFrame = true;
  g.panels.Invoke();
  g.inFrame = false;
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  g.vertices = data ? data->TotalVtxCount : 0;
  if (data && g.glGeneration != 0 && g.glGeneration == Graphics::contextGeneration()) ImGui_ImplOpenGL3_RenderDrawData(data);
}

void ImmediateGui::RedrawLastFrame() {
  GuiState& g = G();
  if (!g.context || g.inFrame || g.vertices == 0) return;
  ImGui::SetCurrentContext(g.context);
  ImDrawData* data = ImGui::GetDrawData();
  if (data && g.glGeneration != 0 && g.glGeneration == Graphics::contextGeneration()) ImGui_ImplOpenGL3_RenderDrawData(data);
}

void ImmediateGui::Shutdown() {
  GuiState& g = G();
  if (!g.context) return;
  ImGui::SetCurrentContext(g.context);
  if (g.glGeneration != 0 && Graphics::ready()) ImGui_ImplOpenGL3_Shutdown();
  g.glGeneration = 0;
  ImGui::DestroyContext(g.context);
  g.context = nullptr;
  g.vertices = 0;
  g.uiFont   = nullptr;
  g.glyphsChanged = true;
}

}  // namespace engine
