# The Box2D source package's cache and unpacking (Box2D/Library/Box2DSource.cmake), offline:
#   cmake -DPACKAGE=<folder holding box2d_2.4.1-*.dsc and its tarballs> -DWORK=<scratch folder> -P Box2DSourceTest.cmake
# 1. A cached package is unpacked without asking apt-get (a stand-in that fails and leaves a mark).
# 2. An unpacked tree whose stamp names the same .dsc is used again without unpacking (a failing
#    stand-in for dpkg-source).
# 3. A changed .dsc is unpacked again.
# 4. No cached package and no archive: the configure step stops with a message saying how to get one.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../Box2D/Library/Box2DSource.cmake)

if(DEFINED CASE)
  # One case in a process of its own (a fatal error ends it): the empty cache.
  set(QORVA_BOX2D_SOURCE_CACHE "${WORK}/empty-cache")
  set(QORVA_APT_GET "${WORK}/apt-get")
  qorva_box2d_source(tree "${WORK}/never")
  message(FATAL_ERROR "the empty cache gave a tree: ${tree}")
endif()

# check(<message> <condition>...): stops with the message unless the condition holds.
function(check message)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/cache" "${WORK}/empty-cache")
file(GLOB package "${PACKAGE}/box2d_${qorva_box2d_version}*")
list(LENGTH package files)
check("no source package in ${PACKAGE}" files GREATER_EQUAL 3)
file(COPY ${package} DESTINATION "${WORK}/cache")
foreach(tool apt-get dpkg-source)
  file(WRITE "${WORK}/${tool}" "#!/bin/sh\ntouch '${WORK}/${tool}.called'\nexit 1\n")
  file(CHMOD "${WORK}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

set(QORVA_BOX2D_SOURCE_CACHE "${WORK}/cache")
set(QORVA_APT_GET "${WORK}/apt-get")
find_program(QORVA_DPKG_SOURCE dpkg-source REQUIRED)
set(dpkg "${QORVA_DPKG_SOURCE}")

# 1. Unpacked from the cache, apt-get untouched.
qorva_box2d_source(tree "${WORK}/build/box2d")
check("case 1: not unpacked into ${tree}" EXISTS ${WORK}/build/box2d/src/dynamics/b2_island.cpp)
check("case 1: the tree is ${tree}" tree STREQUAL "${WORK}/build/box2d")
check("case 1: apt-get was asked although the package was cached" NOT EXISTS ${WORK}/apt-get.called)

# 2. Reused: dpkg-source is not run again.
file(WRITE "${WORK}/build/box2d/kept" "")
set(QORVA_DPKG_SOURCE "${WORK}/dpkg-source")
qorva_box2d_source(tree "${WORK}/build/box2d")
check("case 2: the tree was unpacked again" NOT EXISTS ${WORK}/dpkg-source.called)
check("case 2: the tree was replaced" EXISTS ${WORK}/build/box2d/kept)

# 3. Another .dsc (its checksum changes): unpacked anew.
file(GLOB dsc "${WORK}/cache/*.dsc")
file(APPEND "${dsc}" "\n")
set(QORVA_DPKG_SOURCE "${dpkg}")
qorva_box2d_source(tree "${WORK}/build/box2d")
check("case 3: a changed package kept the old tree" NOT EXISTS ${WORK}/build/box2d/kept)
check("case 3: not unpacked" EXISTS ${WORK}/build/box2d/src/dynamics/b2_island.cpp)

# 4. Nothing cached, nothing fetched: a fatal error that says what to do.
execute_process(COMMAND ${CMAKE_COMMAND} -DCASE=empty -DWORK=${WORK} -P ${CMAKE_CURRENT_LIST_FILE}
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
check("case 4: an empty cache did not stop the configure step" NOT failed EQUAL 0)
string(FIND "${out}" "could not fetch Debian's source package" said)
check("case 4: the message does not say what failed: ${out}" said GREATER_EQUAL 0)
string(FIND "${out}" "scripts/install-deps.sh" said)
check("case 4: the message does not say how to get the package: ${out}" said GREATER_EQUAL 0)
check("case 4: apt-get was not asked" EXISTS ${WORK}/apt-get.called)
file(REMOVE_RECURSE "${WORK}")
message(STATUS "Box2D source cache: 4 cases passed")
