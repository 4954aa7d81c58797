// quom: the game's executable.
#include <cstdio>
#include <string>
#include <vector>

#include "core/director/GameStartup.h"
#include "engine/app/Application.h"

int main(int argc, char** argv) {
  engine::AppOptions options;
  int                exitCode = 0;
  std::string        message;
  if (!engine::Application::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), options, exitCode, message)) {
    std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
    return exitCode;
  }
  engine::Application app;
  quom::GameStartup::Configure(app);
  quom::GameStartup::ChooseScene(options);
  const int code = app.Run(options, argc > 0 ? argv[0] : nullptr);
  return code != 0 ? code : quom::GameStartup::exitCode();
}
