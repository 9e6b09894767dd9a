# Box2D 2.4.1, built from Debian's own source package with the engine's settings hook
# (b2_user_settings.h beside this file): the solver tunables that Debian's library compiles in are
# run-time values here. Gives the static library qorva_box2d, also known as box2d::box2d, which the
# engine, its tests, the reference programs and the benchmarks all link, so every comparison with
# Box2D driven directly runs the same build.
#
# The source package (.dsc and its tarballs) is kept in a cache folder outside the build tree
# (QORVA_BOX2D_SOURCE_CACHE, by default ~/.cache/qorva/debian-sources), fetched there once with
# `apt-get source --download-only` (which needs the deb-src line that scripts/install-deps.sh adds),
# and unpacked at configure time below the build tree. A cached package is never fetched again, so
# a warm or offline machine configures without the network; an unpacked tree is reused while it was
# unpacked from the same .dsc. QORVA_BOX2D_SOURCE_DIR names an unpacked tree to use instead.

include(${CMAKE_CURRENT_LIST_DIR}/Box2DSource.cmake)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(qorva_box2d_cache_default "$ENV{XDG_CACHE_HOME}/qorva/debian-sources")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(qorva_box2d_cache_default "$ENV{HOME}/.cache/qorva/debian-sources")
else()
  set(qorva_box2d_cache_default "${CMAKE_BINARY_DIR}/debian-sources")
endif()
set(QORVA_BOX2D_SOURCE_CACHE "${qorva_box2d_cache_default}" CACHE PATH "Folder that keeps Debian's Box2D source package between builds")
set(QORVA_BOX2D_SOURCE_DIR "" CACHE PATH "An unpacked Box2D ${qorva_box2d_version} source tree to build instead of Debian's source package")

if(NOT TARGET qorva_box2d)
  qorva_box2d_source(qorva_box2d_source "${CMAKE_BINARY_DIR}/third-party/box2d")
  file(STRINGS "${qorva_box2d_source}/CMakeLists.txt" qorva_box2d_project REGEX "^project\\(box2d VERSION")
  if(NOT qorva_box2d_project MATCHES "VERSION ${qorva_box2d_version}\\)")
    message(FATAL_ERROR "Box2D: ${qorva_box2d_source} is not Box2D ${qorva_box2d_version} (${qorva_box2d_project})")
  endif()
  file(GLOB_RECURSE qorva_box2d_sources "${qorva_box2d_source}/src/*.cpp")
  add_library(qorva_box2d STATIC ${qorva_box2d_sources} ${CMAKE_CURRENT_LIST_DIR}/b2_run_time_settings.cpp)
  target_include_directories(qorva_box2d SYSTEM PUBLIC "${qorva_box2d_source}/include" "${CMAKE_CURRENT_LIST_DIR}")
  target_include_directories(qorva_box2d PRIVATE "${qorva_box2d_source}/src")
  target_compile_definitions(qorva_box2d PUBLIC B2_USER_SETTINGS)
  # Box2D's assertions stay on, as in Debian's build; the engine checks what scripts give before it
  # reaches them. The library's own code is not the project's to warn about, and is left out of the
  # undefined-behaviour checks of the sanitizer trees (Debian's library had none).
  target_compile_options(qorva_box2d PRIVATE -UNDEBUG -w -fno-sanitize=undefined -fno-sanitize=float-cast-overflow)
  add_library(box2d::box2d ALIAS qorva_box2d)
endif()
