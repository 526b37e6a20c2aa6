# Windows (mingw-w64): one self-contained brjny.exe that needs no DLL beside it.

# Static archives only: an import library found by find_library would make the program need
# that library's DLL at run time.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
add_link_options(-static)
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

if(CMAKE_CROSSCOMPILING)
  # The test executables run under CMAKE_CROSSCOMPILING_EMULATOR (Wine): list their tests when
  # ctest runs, so that building needs no Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Called once the targets exist.
function(brjny_windows_targets)
  # SDL's own entry point (SDL2main) would rename main() and hand it the arguments as SDL
  # converts them; the program reads the wide command line itself (os::process_args).
  get_target_property(options PkgConfig::SDL2 INTERFACE_COMPILE_OPTIONS)
  list(REMOVE_ITEM options -Dmain=SDL_main)
  get_target_property(libraries PkgConfig::SDL2 INTERFACE_LINK_LIBRARIES)
  list(FILTER libraries EXCLUDE REGEX "/libSDL2main\\.a$")
  # sdl2.pc also asks for -mwindows; only brjny is a GUI-subsystem program, the test
  # executables stay console programs.
  set_target_properties(PkgConfig::SDL2 PROPERTIES
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED
    INTERFACE_LINK_LIBRARIES "${libraries}"
    INTERFACE_LINK_OPTIONS "")
  # At the top of the build tree: that is where a user of the Windows build looks for it.
  target_link_libraries(brjny_os PRIVATE shell32 bcrypt)  # CommandLineToArgvW, BCryptGenRandom
  set_target_properties(brjny PROPERTIES WIN32_EXECUTABLE ON
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
