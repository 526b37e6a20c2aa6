/*
 * Carries start-up from the arguments to the end of the main loop. The parsed command line picks a
 * Resource.dll and a data directory. The library is then read and parsed, the game resources and
 * the splash sequence are built, the platform is started and the loop runs. Each failure becomes a
 * FatalError, which is passed back up to exit_status to be reported with status 1.
 */
#include "app/startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/platform.h"
#include "os/host.h"
#include "resources/game_resources.h"
#include "splash/sequence.h"

namespace brjny {

std::expected<LibraryChoice, FatalError> choose_library(const Cli& cli,
                                                        const std::optional<std::filesystem::path>& executable) {
  const std::optional<std::filesystem::path> program_dir =
      executable ? os::parent(*executable) : std::optional<std::filesystem::path>();
  // --data-dir replaces the program's directory as the first place searched.
  const std::optional<std::filesystem::path> base_dir = cli.data_dir ? cli.data_dir : program_dir;

  std::filesystem::path library;
  if (cli.resource_dll) {
    library = *cli.resource_dll;  // used as given; a missing file shows when it is read
  } else {
    std::vector<std::filesystem::path> candidates;
    // The search order is the base directory, the program directory, then the working directory;
    // without --data-dir the first two are the same path and it is checked twice.
    if (base_dir) candidates.push_back(os::join(*base_dir, "Resource.dll"));
    if (program_dir) candidates.push_back(os::join(*program_dir, "Resource.dll"));
    candidates.emplace_back("Resource.dll");  // the working directory
    bool found = false;
    for (std::filesystem::path& candidate : candidates) {
      // The first candidate that is a file is used.
      if (os::is_file(candidate)) {
        library = std::move(candidate);
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(FatalError::library_not_found());
  }

  std::filesystem::path data_dir;
  if (cli.data_dir) {
    data_dir = *cli.data_dir;
  } else if (const std::optional<std::filesystem::path> parent = os::parent(library)) {
    // An empty parent becomes "." so the data directory is never an empty path;
    // "/games/Resource.dll" gives "/games".
    data_dir = parent->empty() ? std::filesystem::path(".") : *parent;
  } else {
    // Only a root or a drive: the assets are looked for beside the program.
    data_dir = program_dir ? *program_dir : std::filesystem::path(".");
  }
  return LibraryChoice{std::move(library), std::move(data_dir)};
}

std::expected<ResourceDll, FatalError> open_library(const std::filesystem::path& library) {
  std::expected<std::vector<std::uint8_t>, os::IoError> bytes = os::read_file(library);
  // A read failure becomes an io ResourceError under "failed to open" with the library's path.
  if (!bytes) return std::unexpected(FatalError::failed_to_open(library, ResourceError::io(bytes.error().text)));
  std::expected<ResourceDll, ResourceError> dll = parse_resource_dll(std::move(*bytes));
  if (!dll) return std::unexpected(FatalError::failed_to_open(library, std::move(dll.error())));
  return std::move(*dll);
}

std::expected<void, FatalError> app_main(std::span<const OsString> args) {
  // Help, version and usage errors end the process inside this call.
  const Cli cli = parse_cli_or_exit(args);
  std::expected<LibraryChoice, FatalError> choice = choose_library(cli, os::executable_path());
  if (!choice) return std::unexpected(std::move(choice.error()));
  std::expected<ResourceDll, FatalError> dll = open_library(choice->library);
  if (!dll) return std::unexpected(std::move(dll.error()));

  // Declared in this order so that the sequence is released before the resources.
  GameResources resources(std::move(*dll), std::move(choice->data_dir));
  SplashSequence sequence = splash_new(resources, Settings{.skip_splash = cli.skip_splash});

  std::expected<Platform, RuntimeError> platform = init_platform("Brindlecove Journeys", 800, 600);
  if (!platform) return std::unexpected(FatalError::runtime(std::move(platform.error())));
  // The platform is moved in, so it is released inside the loop, before the sequence and the
  // resources here.
  std::expected<void, RuntimeError> run = run_main_loop(std::move(*platform), sequence);
  if (!run) return std::unexpected(FatalError::runtime(std::move(run.error())));
  return {};
}

int exit_status(const std::expected<void, FatalError>& result) {
  if (result) return 0;
  // Nobody may be listening (a windowed program has no console): a failed write changes nothing.
  const std::string report = fatal_report(result.error());
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  // Every fatal error gives 1; usage errors have already exited with 2 during parsing.
  return 1;
}

}  // namespace brjny
