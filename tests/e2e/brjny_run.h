// How the tests start brjny.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace brjny::e2e {

inline const std::filesystem::path brjny_exe = BRJNY_EXE;
inline const std::filesystem::path demo_dir = BRJNY_DEMO_DIR;  // empty when the demo data cannot be built

// The user's environment without a display and without the backtrace switches. A program that reached
// for its window here would fail with SDL's error instead of the text a test expects, so an exact report
// also shows that no window was attempted. SDL is held to X11, so that the error is SDL's own: left
// to choose, it would take its off-screen driver, which the program refuses with a report of its own.
inline Environment headless() {
  Environment env;
  env.unset("DISPLAY").unset("WAYLAND_DISPLAY").set("SDL_VIDEODRIVER", "x11");
  env.unset("BRJNY_BACKTRACE").unset("BRJNY_LIB_BACKTRACE");
  return env;
}

inline Spawn brjny(std::vector<std::string> args, const std::filesystem::path& cwd, Environment env = headless(),
                   const std::filesystem::path& exe = brjny_exe) {
  Spawn spawn;
  spawn.argv.push_back(exe.string());
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = std::move(env);
  spawn.cwd = cwd;
  return spawn;
}

}  // namespace brjny::e2e
