#pragma once
// The program's start-up: from the process's arguments to the end of the main loop.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "app/cli.h"
#include "app/fatal.h"
#include "resources/resource_dll.h"

namespace brjny {

struct LibraryChoice {
  std::filesystem::path library;   // the Resource.dll to open
  std::filesystem::path data_dir;  // where "std:" assets are read
};

// Which Resource.dll to open and where the loose assets lie. executable is the running program's
// path, when it could be had. Only the search touches the file system.
std::expected<LibraryChoice, FatalError> choose_library(const Cli& cli,
                                                        const std::optional<std::filesystem::path>& executable);

// Reads the whole library and parses it.
std::expected<ResourceDll, FatalError> open_library(const std::filesystem::path& library);

// Every step of start-up, the window and the main loop. Help, version and usage errors end the
// process inside.
std::expected<void, FatalError> app_main(std::span<const OsString> args);

// Writes the report of a fatal error to standard error; gives the process's exit status.
int exit_status(const std::expected<void, FatalError>& result);

}  // namespace brjny
