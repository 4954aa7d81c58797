#pragma once
// The main loop: command line, content folder, the first scene, and frames until asked to stop.

#include <functional>
#include <string>
#include <vector>

namespace engine {

class World;

struct AppOptions {
  std::string contentDir;          // --content DIR
  std::string scene = "canyon";    // --scene NAME
  bool        sceneGiven = false;  // --scene was on the command line
  bool        headless = false;    // --headless
  float       seconds  = -1;       // --seconds N: game seconds to run, < 0 until interrupted
  float       frameRate = 60;      // fixed frame rate of headless runs
  std::string screenshot;          // --screenshot FILE: headless, renders the main camera at the end
  int         width  = 1280;       // --width N: window or screenshot pixels
  int         height = 720;        // --height N
  bool        verbose = false;     // --verbose: developer lines on stderr too
};

class Application {
public:
  // Parses the arguments after the program name into every declared switch (CommandLine.h) and
  // the engine's options. False when the process should end instead of running: outExitCode 0
  // after --help or --version, 2 after a malformed command line, with outMessage to print.
  static bool Parse(const std::vector<std::string>& arguments, AppOptions& out, int& outExitCode, std::string& outMessage);

  // Hooks the game sets before Run.
  std::function<void(World&)> onBeforeSceneLoad;  // the world and the input switches are set up
  std::function<void(World&)> onSceneLoaded;   // after the first scene is built
  std::function<void(World&)> onBeforeExit;    // after the last frame, world still alive

  // Runs until the time is up, a signal asks to stop or the window closes; returns the process
  // exit code. A window opens when a display exists and the run is not headless.
  int Run(const AppOptions& options, const char* executablePath);

  // Ends the loop after the current frame.
  static void RequestQuit();
  static bool QuitRequested();
};

}  // namespace engine
