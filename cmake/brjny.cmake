# Flags shared by every target of the project.
add_library(brjny_flags INTERFACE)
target_compile_options(brjny_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(BRJNY_WERROR)
  target_compile_options(brjny_flags INTERFACE -Werror)
endif()
if(BRJNY_SANITIZE)
  target_compile_options(brjny_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brjny_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Host-specific files come in twins: foo_posix.cpp for Linux, foo_windows.cpp for Windows
# (tests likewise: foo_posix_test.cpp, foo_windows_test.cpp). Drops the other host's twin.
function(brjny_host_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# brjny_library(<name> <dir> DEPS ...): a static library made of every .cpp in src/<dir>.
function(brjny_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  brjny_host_sources(sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC brjny_flags ${ARG_DEPS})
endfunction()
