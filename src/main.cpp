// quom: the game's executable.
#include <cstdio>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
  engine::AppOptions options;
  std::string error;
  if (!engine::Application::Parse(argc, argv, options, error)) {
    std::fprintf(stderr, "quom: %s\n", error.c_str());
    std::fprintf(stderr, "usage: quom [--content DIR] [--scene NAME] [--headless] [--seconds N] [--fps N] [--screenshot FILE] [--width N] [--height N]\n");
    return 2;
  }
  engine::Application app;
  return app.Run(options, argc > 0 ? argv[0] : nullptr);
}
