# Third-party dependencies of the whole build. Their headers are SYSTEM includes.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# boost.thread options are one set for every target (see DESIGN: identical in
# every translation unit, or the futures and executors break the ODR).
set(VARN_BOOST_DEFINITIONS
  BOOST_THREAD_VERSION=5
  BOOST_THREAD_PROVIDES_EXECUTORS
  BOOST_THREAD_PROVIDES_FUTURE_CONTINUATION
  BOOST_BIND_GLOBAL_PLACEHOLDERS
  LUABIND_USE_CXX11)
find_package(Boost 1.74 EXACT REQUIRED COMPONENTS thread system chrono)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The PS4 pad library's HID devices (hidapi over hidraw). Only the library is
# linked: its one user includes <hidapi/hidapi.h>, so no compile line changes.
pkg_check_modules(HIDAPI REQUIRED hidapi-hidraw)
find_package(ZLIB REQUIRED)

# GCC's own libbacktrace (libgcc-12-dev) symbolises stack traces.
find_path(VARN_BACKTRACE_INCLUDE backtrace.h
  HINTS /usr/lib/gcc/x86_64-linux-gnu/12/include REQUIRED)
find_library(VARN_BACKTRACE_LIB NAMES backtrace libbacktrace.a
  HINTS /usr/lib/gcc/x86_64-linux-gnu/12 REQUIRED)
add_library(varn_backtrace INTERFACE)
target_include_directories(varn_backtrace SYSTEM INTERFACE ${VARN_BACKTRACE_INCLUDE})
target_link_libraries(varn_backtrace INTERFACE ${VARN_BACKTRACE_LIB})

if(VARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VARN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  find_library(VARN_MIMALLOC_LIB NAMES mimalloc)
  find_path(VARN_MIMALLOC_INCLUDE mimalloc.h PATH_SUFFIXES mimalloc-2.0 mimalloc)
endif()

# Lua: LuaJIT 2.1 (libluajit-5.1-dev) and luabind built from Debian's source
# package against it (cmake/LuabindSource.cmake). The process has exactly one
# Lua runtime: never pkg-config luabind or link another liblua.
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
include(LuabindSource)

# Ogre 1.12 (libogre-1.12-dev): the scene library under the Ogre adaptation
# layer. Its imported targets carry the headers as SYSTEM includes.
find_package(OGRE 1.12 REQUIRED CONFIG)

# The OpenGL 3+ render system that ours derives from. It is a plug-in, not a
# CMake target: imported by its full path (CMake then puts the plug-in
# directory into the build rpath of everything that links it).
add_library(OgreGL3Plus SHARED IMPORTED)
set_target_properties(OgreGL3Plus PROPERTIES
  IMPORTED_LOCATION "${OGRE_PLUGIN_DIR}/RenderSystem_GL3Plus.so"
  INTERFACE_INCLUDE_DIRECTORIES "${OGRE_INCLUDE_DIRS}/RenderSystems/GL3Plus"
  INTERFACE_LINK_LIBRARIES OgreMain)
set(CMAKE_INSTALL_RPATH "${OGRE_PLUGIN_DIR}")
find_package(X11 REQUIRED)

# Video: the Ogg container (libogg), Theora decoding (libtheora) and the Vorbis
# records a clip initialises and releases. The Theora encoder only makes test
# videos and the sample video; the engine never links it.
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis)
pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
# Sound: Ogg Vorbis files are decoded through libvorbisfile; the encoder only
# makes test clips.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# FreeType: only the distance-field font tool links it (Ogre's fonts use
# Ogre's own).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
# Physics: Bullet's single-precision build only (bullet.pc carries no
# BT_USE_DOUBLE_PRECISION; the float64 libraries must never be mixed in).
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
