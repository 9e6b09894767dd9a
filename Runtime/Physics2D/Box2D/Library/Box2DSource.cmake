# Debian's Box2D source package: found in the cache folder or fetched into it, then unpacked.
# Functions only, so that a script run (cmake -P) can use them too (Tests/Box2DSourceTest.cmake).
#   qorva_box2d_source(<out> <tree>): <out> := an unpacked Box2D 2.4.1 tree. QORVA_BOX2D_SOURCE_DIR,
#   when set, is that tree; otherwise the newest box2d_2.4.1-*.dsc of QORVA_BOX2D_SOURCE_CACHE (fetched
#   there with `apt-get source --download-only` when there is none) is unpacked into <tree>, unless
#   <tree> already holds what that .dsc unpacks to (its stamp, <tree>.unpacked, names the .dsc and its
#   checksum). QORVA_APT_GET and QORVA_DPKG_SOURCE name the programs (found on the path when unset).
set(qorva_box2d_version 2.4.1)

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

function(qorva_box2d_source out tree)
  if(NOT "${QORVA_BOX2D_SOURCE_DIR}" STREQUAL "")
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
