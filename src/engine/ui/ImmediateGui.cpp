#include "engine/ui/ImmediateGui.h"

#include <string>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {

struct GuiState {
  Callback<void()> panels;
  ImGuiContext*    context = nullptr;
  uint32_t         glGeneration = 0;  // context generation the GL objects belong to; 0: none
  Vector2          mouse{-1e6f, -1e6f};
  bool             mouseDown = false;
  float            wheel = 0;
  int              vertices = 0;
  bool             inFrame = false;
};
GuiState& G() {
  static GuiState s;
  return s;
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

// Runs after the render system has drawn the cameras into the screen.
class ImmediateGuiSystem : public WorldSystem {
public:
  void Render() override {
    if (G().panels.Count() == 0) return;
    ImmediateGui::RunFrame(Time::unscaledDeltaTime(), UISystem::ScreenSize());
  }
  int order() const override { return 200; }
};

}  // namespace

CallbackKey ImmediateGui::AddPanel(std::function<void()> panel) {
  // The system is made here, outside any frame phase.
  if (World* w = World::Current()) w->GetOrCreateSystem<ImmediateGuiSystem>();
  return G().panels.Add(std::move(panel));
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
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(Mathf::Max(1.0f, screenSize.x), Mathf::Max(1.0f, screenSize.y));
  io.DeltaTime   = deltaTime > 0 ? deltaTime : 1.0f / 60.0f;
  // The GUI counts y down from the top.
  io.MousePos     = ImVec2(g.mouse.x, screenSize.y - g.mouse.y);
  io.MouseDown[0] = g.mouseDown;
  io.MouseWheel   = g.wheel;
  g.wheel = 0;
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

void ImmediateGui::Shutdown() {
  GuiState& g = G();
  if (!g.context) return;
  ImGui::SetCurrentContext(g.context);
  if (g.glGeneration != 0 && Graphics::ready()) ImGui_ImplOpenGL3_Shutdown();
  g.glGeneration = 0;
  ImGui::DestroyContext(g.context);
  g.context = nullptr;
  g.vertices = 0;
}

}  // namespace engine
