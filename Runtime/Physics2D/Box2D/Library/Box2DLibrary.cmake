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

set(qorva_box2d_version 2.4.1)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(qorva_box2d_cache_default "$ENV{XDG_CACHE_HOME}/qorva/debian-sources")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(qorva_box2d_cache_default "$ENV{HOME}/.cache/qorva/debian-sources")
else()
  set(qorva_box2d_cache_default "${CMAKE_BINARY_DIR}/debian-sources")
endif()
set(QORVA_BOX2D_SOURCE_CACHE "${qorva_box2d_cache_default}" CACHE PATH "Folder that keeps Debian's Box2D source package between builds")
set(QORVA_BOX2D_SOURCE_DIR "" CACHE PATH "An unpacked Box2D ${qorva_box2d_version} source tree to build instead of Debian's source package")

# The newest cached .dsc of Box2D 2.4.1 (any Debian revision), or empty.
function(_qorva_box2d_cached_dsc out)
  file(GLOB dscs "${QORVA_BOX2D_SOURCE_CACHE}/box2d_${qorva_box2d_version}-*.dsc")
  list(SORT dscs COMPARE NATURAL ORDER DESCENDING)
  list(LENGTH dscs count)
  if(count GREATER 0)
    list(GET dscs 0 dsc)
  else()
    set(dsc "")
  endif()
  set(${out} "${dsc}" PARENT_SCOPE)
endfunction()

function(_qorva_box2d_source out)
  if(NOT QORVA_BOX2D_SOURCE_DIR STREQUAL "")
    set(${out} "${QORVA_BOX2D_SOURCE_DIR}" PARENT_SCOPE)
    return()
  endif()
  _qorva_box2d_cached_dsc(dsc)
  if(dsc STREQUAL "")
    find_program(QORVA_APT_GET apt-get)
    if(NOT QORVA_APT_GET)
      message(FATAL_ERROR "Box2D: no cached source package in ${QORVA_BOX2D_SOURCE_CACHE} and no apt-get to fetch one")
    endif()
    file(MAKE_DIRECTORY "${QORVA_BOX2D_SOURCE_CACHE}")
    message(STATUS "Box2D: fetching Debian's source package into ${QORVA_BOX2D_SOURCE_CACHE}")
    execute_process(COMMAND ${QORVA_APT_GET} source --download-only -qq box2d
      WORKING_DIRECTORY "${QORVA_BOX2D_SOURCE_CACHE}" RESULT_VARIABLE fetched OUTPUT_VARIABLE fetch_out ERROR_VARIABLE fetch_out)
    _qorva_box2d_cached_dsc(dsc)
    if(NOT fetched EQUAL 0 OR dsc STREQUAL "")
      message(FATAL_ERROR "Box2D: could not fetch Debian's source package of box2d ${qorva_box2d_version} "
        "(apt-get source said: ${fetch_out}). Run scripts/install-deps.sh on a machine that reaches Debian's archive "
        "(it adds the deb-src line), put box2d_${qorva_box2d_version}-*.dsc with its tarballs into "
        "${QORVA_BOX2D_SOURCE_CACHE}, or set QORVA_BOX2D_SOURCE_DIR to an unpacked tree.")
    endif()
  endif()
  # Unpacked once per build tree; the stamp names the .dsc it came from and its checksum.
  set(tree "${CMAKE_BINARY_DIR}/third-party/box2d")
  file(SHA256 "${dsc}" dsc_hash)
  set(stamp_text "${dsc} ${dsc_hash}")
  set(stamp "${tree}.unpacked")
  if(EXISTS "${stamp}" AND EXISTS "${tree}/src/dynamics/b2_island.cpp")
    file(READ "${stamp}" old_stamp)
    if(old_stamp STREQUAL stamp_text)
      set(${out} "${tree}" PARENT_SCOPE)
      return()
    endif()
  endif()
  find_program(QORVA_DPKG_SOURCE dpkg-source)
  if(NOT QORVA_DPKG_SOURCE)
    message(FATAL_ERROR "Box2D: dpkg-source (package dpkg-dev) is needed to unpack ${dsc}")
  endif()
  file(REMOVE_RECURSE "${tree}" "${stamp}")
  get_filename_component(parent "${tree}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  # dpkg-source checks the tarballs against the checksums the .dsc lists and applies Debian's patches.
  execute_process(COMMAND ${QORVA_DPKG_SOURCE} --no-copy -x "${dsc}" "${tree}"
    WORKING_DIRECTORY "${parent}" RESULT_VARIABLE unpacked OUTPUT_VARIABLE unpack_out ERROR_VARIABLE unpack_out)
  if(NOT unpacked EQUAL 0 OR NOT EXISTS "${tree}/src/dynamics/b2_island.cpp")
    file(REMOVE_RECURSE "${tree}")
    message(FATAL_ERROR "Box2D: could not unpack ${dsc}: ${unpack_out}")
  endif()
  file(WRITE "${stamp}" "${stamp_text}")
  set(${out} "${tree}" PARENT_SCOPE)
endfunction()

if(NOT TARGET qorva_box2d)
  _qorva_box2d_source(qorva_box2d_source)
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
