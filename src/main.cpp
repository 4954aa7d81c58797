// quom: the game's executable.
#include <cstdio>
#include <string>

#include "core/director/GameOptions.h"
#include "core/director/GameStartup.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
  engine::AppOptions options;
  std::string error;
  if (!engine::Application::Parse(argc, argv, options, error)) {
    std::fprintf(stderr, "quom: %s\n", error.c_str());
    std::fprintf(stderr, "usage: quom [--content DIR] [--scene NAME] [--headless] [--seconds N] [--fps N] [--screenshot FILE] [--width N] [--height N] [--save-and-quit]\n");
    return 2;
  }
  // Arguments the engine does not know are the game's switches (e.g. --screen-effect HURT@1).
  quom::GameOptions::SetArguments(options.extra);
  engine::Application app;
  quom::GameStartup::Configure(app, options.extra);
  const int code = app.Run(options, argc > 0 ? argv[0] : nullptr);
  return code != 0 ? code : quom::GameStartup::exitCode();
}
