# Cross-build for Windows x86-64 with mingw-w64. The -posix compilers, because only they ship
# std::thread and friends (winpthreads), which libstdc++ needs for a complete C++23 library.
#
# BRJNY_WIN_PREFIX (a cache variable or the environment) is where scripts/build-windows-deps
# installed the Windows builds of SDL2, libjpeg-turbo, libspng and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRJNY_WIN_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRJNY_WIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRJNY_WIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRJNY_WIN_TRIPLE}-windres)

if(NOT BRJNY_WIN_PREFIX AND DEFINED ENV{BRJNY_WIN_PREFIX})
  set(BRJNY_WIN_PREFIX "$ENV{BRJNY_WIN_PREFIX}")
endif()
# try_compile projects read the toolchain file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRJNY_WIN_PREFIX)

# Headers and libraries come only from the mingw-w64 tree and the prefix, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${BRJNY_WIN_TRIPLE} ${BRJNY_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not fall back to the host's .pc files.
if(BRJNY_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${BRJNY_WIN_PREFIX}/lib/pkgconfig:/usr/${BRJNY_WIN_TRIPLE}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${BRJNY_WIN_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
