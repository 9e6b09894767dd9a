# Build helpers shared by every subsystem folder.
#
# qorva_add_subsystem(<name> SOURCES ... [DEPENDS qorva_x ...] [LIBS ...])
#   A static, position-independent library qorva_<name>. All of them are linked whole into
#   libQorvaPlayer.so; each subsystem's tests link only their own subsystem and its dependencies,
#   so a subsystem is tested without the ones that come after it.
# qorva_add_tests(<name> SOURCES ... [LIBS ...])
#   The GoogleTest executable <name>_tests, registered with CTest.
# qorva_add_benchmark(<name> SOURCES ... [LIBS ...])

set_property(GLOBAL PROPERTY QORVA_SUBSYSTEM_TARGETS "")

set(QORVA_WARNINGS -Wall -Wextra)

# Sanitizers: a comma-separated list of thread, address and undefined ("address,undefined" is the
# combined build CI runs). Undefined behaviour stops the program, so a test that hits it fails.
string(REPLACE "," ";" qorva_sanitizers "${QORVA_SANITIZE}")
foreach(kind IN LISTS qorva_sanitizers)
  if(NOT kind MATCHES "^(thread|address|undefined)$")
    message(FATAL_ERROR "QORVA_SANITIZE: '${kind}' is none of thread, address, undefined")
  endif()
endforeach()
if("thread" IN_LIST qorva_sanitizers AND "address" IN_LIST qorva_sanitizers)
  message(FATAL_ERROR "QORVA_SANITIZE: thread and address cannot be combined")
endif()
# A fuzzing build (clang): every file gets libFuzzer's coverage hooks; the fuzz targets link libFuzzer.
if(QORVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QORVA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(QORVA_FUZZING=1)
endif()

if(qorva_sanitizers)
  string(REPLACE ";" "," qorva_sanitize_flag "${qorva_sanitizers}")
  add_compile_options(-fsanitize=${qorva_sanitize_flag} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${qorva_sanitize_flag})
  # The job queue's wake counter orders a scheduler and a worker by sequentially consistent fences
  # on purpose: a scheduler that finds the counter full writes nothing there, which keeps the line
  # with the workers. ThreadSanitizer does not model fences and GCC says so (-Wtsan); the runs it
  # makes of the job queue's tests pass without them being modelled.
  if("thread" IN_LIST qorva_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
  if("undefined" IN_LIST qorva_sanitizers)
    add_compile_options(-fno-sanitize-recover=undefined)
    add_link_options(-fno-sanitize-recover=undefined)
    # GCC's "undefined" leaves out float-to-integer conversions of values beyond the target's
    # range (clang's includes them): ask for them by name, and stop on them as on the rest.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(-fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
      add_link_options(-fsanitize=float-cast-overflow)
    endif()
    # Clang also reports pointer arithmetic on null, which the system's RapidJSON does in its own
    # headers: those headers are left out (GCC does not report it).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/cmake/ubsan-ignorelist.txt)
    endif()
  endif()
  # Test programs of a sanitizer tree are linked at a fixed address: a position-independent
  # sanitized test program carries well over a million relative relocations (vtables and the
  # sanitizer's descriptors of every global), and applying them was about 40 % of every test
  # process's start. These trees are never shipped; the player's own build keeps its PIE.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # Sanitizer reports want file and line in their stacks, not variables.
  if(QORVA_DEBUG_INFO STREQUAL "full")
    set(QORVA_DEBUG_INFO lines)
  endif()
  # The sanitizers instrument every access, and optimising the instrumented code is most of such a
  # build's cost: sanitizer builds compile at -Og. GCC's -O1 took about two thirds of -O2's time;
  # -Og compiles the address tree's engine libraries in 991 CPU-seconds against -O1's 1,596, and
  # that tree's 330 test entries ran as long (853 s against 854 s in all). The sanitizers find the
  # same faults at every level. (Clang takes -Og for -O1.)
  if(QORVA_OPTIMIZE STREQUAL "")
    set(QORVA_OPTIMIZE g)
  endif()
endif()

# The linker: lld where the compiler can use it (Debian's "lld") when asked (CI asks). It links the
# test programs and the player about three times faster than the default linker (a CI plain tree on
# two cores: 34 s against 92 s). It writes its output through a buffer, not a mapping of the file:
# a mapped output file stops the linker with a bus error when the disk fills while it writes, which
# one build here once saw.
option(QORVA_USE_LLD "Link with lld when the compiler can use it" OFF)
if(QORVA_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QORVA_HAVE_LLD)
  if(QORVA_HAVE_LLD)
    add_link_options(-fuse-ld=lld -Wl,--no-mmap-output-file)
  endif()
endif()

# The static libraries are thin archives: each names its objects in the tree instead of holding a
# copy of them. They are only ever linked in the tree that made them, and a copy of every object
# of a tree was written again at each build (33 job-seconds of CI's three warm builds).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Optimisation level: empty for the build type's own (-O2 for RelWithDebInfo), else 0, 1, 2, 3, g
# or s, added after the build type's flags so it wins (CI builds its plain tree at -O1).
if(NOT QORVA_OPTIMIZE STREQUAL "")
  if(NOT QORVA_OPTIMIZE MATCHES "^[0123gs]$")
    message(FATAL_ERROR "QORVA_OPTIMIZE must be empty or one of 0, 1, 2, 3, g, s")
  endif()
  add_compile_options(-O${QORVA_OPTIMIZE})
endif()

# Debug information: full (-g), lines (-g1: file and line for stacks and profilers, about half the
# object size and compile time of -g) or none (-g0). Added after the build type's -g, so it wins.
if(QORVA_DEBUG_INFO STREQUAL "full")
  add_compile_options(-g)
elseif(QORVA_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(QORVA_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
else()
  message(FATAL_ERROR "QORVA_DEBUG_INFO must be full, lines or none")
endif()
# The test programs each link the engine statically with its debug information: a tree of them
# took about 9 GB. The linker writes that information compressed (zlib; gdb, perf, libdw and
# addr2line read it as it is), which keeps a tree near a third of that size and costs only link time.
option(QORVA_COMPRESS_DEBUG_SECTIONS "Compress the debug information of linked programs" ON)
if(QORVA_COMPRESS_DEBUG_SECTIONS AND NOT QORVA_DEBUG_INFO STREQUAL "none")
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
# The stack walker's libdw finds the compilation unit of an address, and so its file and line,
# through the address-range table (.debug_aranges), which Clang leaves out unless asked (GCC always
# writes it): without it every frame of a Clang build lost its file and line.
if(NOT QORVA_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,Clang>:-gdwarf-aranges> $<$<COMPILE_LANG_AND_ID:C,Clang>:-gdwarf-aranges>)
endif()

# Unity builds: each subsystem library and each test program compiles its sources in batches of
# QORVA_UNITY_BATCH_SIZE files, which parses the shared headers once per batch instead of once per
# file. Every target made by the functions below gets it, so a new subsystem folder does too. A file
# that cannot share a batch (its file-local names clash with another file's) is better fixed by
# renaming; failing that, set SKIP_UNITY_BUILD_INCLUSION on it.
# Files that include the X11 headers (directly or through GLX or EGL) compile alone: Xlib defines
# macros such as Bool, Status, None and Success that would break the files after them in a batch.
# The batches are written once every folder is configured (qorva_finish_targets), so sources added
# to a target later join them too.
function(qorva_unity target)
  if(QORVA_UNITY_BUILD)
    set_property(TARGET ${target} PROPERTY QORVA_UNITY ON)
  endif()
endfunction()

# ---- Compilations that do not depend on where the checkout is ----
# The compiler cache shares objects between checkouts (worktrees, CI clones) only when nothing a
# compilation reads names the checkout's own path. ccache rewrites absolute paths on the command line
# that lie below its base directory (the source root: see the top CMakeLists.txt), but not paths
# written inside sources or macro values. So:
#  - unity batches include their files by a path relative to the source root, which every batched
#    target has on its include path. (CMake's own unity support writes absolute paths.)
#  - a compile definition whose value is a path in the source or build tree, written as a string or
#    as $<TARGET_FILE:...>, becomes a call that makes the path at run time
#    (Runtime/Foundation/BuildTree/BuildTreePaths.h); only that small file names the checkout.

# Every target made below <dir>, in the order of configuration.
function(_qorva_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qorva_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# True when <path> lies below <root>.
function(_qorva_path_below root path out)
  string(LENGTH "${root}/" length)
  string(SUBSTRING "${path}" 0 ${length} head)
  if(head STREQUAL "${root}/")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Whether a source of <target> can join a unity batch: C++ in the source tree (not generated into
# the build tree), no options of its own, not opted out, not an X11 user.
function(_qorva_unity_eligible target path out)
  set(${out} OFF PARENT_SCOPE)
  if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR path MATCHES "^\\$<")
    return()
  endif()
  _qorva_path_below(${CMAKE_BINARY_DIR} ${path} generated)
  _qorva_path_below(${CMAKE_SOURCE_DIR} ${path} inside)
  if(generated OR NOT inside OR NOT EXISTS ${path})
    return()
  endif()
  foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  file(STRINGS ${path} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<(X11/|GL/glx|EGL/)")
  if(x11)
    return()
  endif()
  set(${out} ON PARENT_SCOPE)
endfunction()

# Replaces the batched sources of <target> by batch files of the form
#   #include "Runtime/Subsystem/File.cpp"
# written into the target's build folder (only when their text changes, so a new configuration
# recompiles nothing that did not change).
function(_qorva_write_unity target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bin ${target} BINARY_DIR)
  set(kept "")
  set(batches "")
  set(text "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    set(path ${source})
    if(NOT path MATCHES "^\\$<" AND NOT IS_ABSOLUTE ${path})
      set(path ${dir}/${path})
    endif()
    _qorva_unity_eligible(${target} ${path} eligible)
    if(NOT eligible)
      list(APPEND kept ${path})
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL QORVA_UNITY_BATCH_SIZE)
      set(batch ${bin}/${target}.unity/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Unity batch of ${target}, written by the build.\n${text}" @ONLY)
      list(APPEND batches ${batch})
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    set(batch ${bin}/${target}.unity/unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "// Unity batch of ${target}, written by the build.\n${text}" @ONLY)
    list(APPEND batches ${batch})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  # A batch #includes its .cpp files, and GCC then treats each of them as a header: a test class
  # derived from a fixture in the file's anonymous namespace, or a class the file defines for
  # itself with members of such types, gets -Wsubobject-linkage, which is meant for headers shared
  # between translation units. The same files compiled one by one get no such warning, so it is
  # turned off for the batches only; a file-by-file build (QORVA_UNITY_BUILD=OFF) still reports
  # real cases in headers.
  if(batches)
    set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>")
  endif()
endfunction()

# Rewrites the path-valued compile definitions of <target> into run-time calls (see above), and
# gives the target the functions they call. <declared>: the target's precompiled header already
# declares them (a precompiled header must come before every other -include).
function(_qorva_relocate_definitions target declared)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  set(result "")
  set(changed OFF)
  foreach(definition IN LISTS definitions)
    if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
      list(APPEND result "${definition}")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(value "${CMAKE_MATCH_2}")
    if(value MATCHES "^\"(.*)\"$")
      set(value "${CMAKE_MATCH_1}")
    endif()
    _qorva_path_below(${CMAKE_BINARY_DIR} "${value}" in_build)
    _qorva_path_below(${CMAKE_SOURCE_DIR} "${value}" in_source)
    if(value MATCHES "^\\$<TARGET_(FILE|FILE_DIR|LINKER_FILE):[^>]*>$")
      list(APPEND result "${name}=QorvaBuildTreePath(\"$<PATH:RELATIVE_PATH,${value},${CMAKE_BINARY_DIR}>\")")
      set(changed ON)
    elseif(value STREQUAL CMAKE_BINARY_DIR OR in_build)
      file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${value})
      list(APPEND result "${name}=QorvaBuildTreePath(\"${relative}\")")
      set(changed ON)
    elseif(value STREQUAL CMAKE_SOURCE_DIR OR in_source)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${value})
      list(APPEND result "${name}=QorvaSourceTreePath(\"${relative}\")")
      set(changed ON)
    else()
      list(APPEND result "${definition}")
    endif()
  endforeach()
  if(changed)
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${result}")
    if(NOT declared)
      target_compile_options(${target} PRIVATE
        "SHELL:-include ${CMAKE_SOURCE_DIR}/Runtime/Foundation/BuildTree/BuildTreePaths.h")
    endif()
    target_link_libraries(${target} PRIVATE qorva_build_tree_paths)
  endif()
endfunction()

# Called once at the end of the top CMakeLists.txt, when every target and source is known.
function(qorva_finish_targets)
  add_library(qorva_build_tree_paths STATIC ${CMAKE_SOURCE_DIR}/Runtime/Foundation/BuildTree/BuildTreePaths.cc)
  target_compile_definitions(qorva_build_tree_paths PRIVATE
    QORVA_BUILD_SOURCE_ROOT="${CMAKE_SOURCE_DIR}" QORVA_BUILD_BINARY_ROOT="${CMAKE_BINARY_DIR}")
  _qorva_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target STREQUAL "qorva_build_tree_paths" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(unity ${target} QORVA_UNITY)
    if(unity)
      _qorva_write_unity(${target})
    endif()
    _qorva_is_test_program(${target} test)
    get_target_property(host ${target} QORVA_TEST_PCH_HOST)
    set(pch OFF)
    if(test AND QORVA_TEST_PCH AND NOT host)
      set(pch ON)
    endif()
    _qorva_relocate_definitions(${target} ${pch})
    _qorva_test_optimisation(${target})
    if(pch)
      _qorva_use_test_pch(${target})
    endif()
  endforeach()
endfunction()

# ---- Precompiled headers of the test programs (QORVA_TEST_PCH; off, CI included: see docs/DEVELOPMENT.md) ----
# GoogleTest, GoogleMock and the standard library were about 80 % of the lines a test batch parsed.
# The tree compiles them once into the header of a small program, qorva_test_pch_<n>, which has the
# test programs' options (the tree's, QORVA_WARNINGS, the test optimisation and sanitizer cuts), and
# every test program uses that header. GCC uses a header only with the same machine options: the
# programs that link the engine's foundation (-mcx16) get a host of their own. A program whose
# options GCC still finds incompatible parses the headers as before (-Winvalid-pch says so). The
# header also declares the build-tree path functions (see above). A developer build leaves it off,
# so a test file that misses an include still fails to compile there.
# The compiler cache hashes the precompiled header into the key of every file that uses it; GCC
# writes the header to the same bytes in any checkout (the paths on its command line are relative,
# as above), so clones at other paths still hit. ccache caches such compilations only with the
# sloppiness below: pch_defines and time_macros (it cannot see the header's macros nor whether it
# used __TIME__; none of these headers does), include_file_mtime and include_file_ctime (the header
# is always newer than the compilations that follow it, which would send every one of them to the
# slower preprocessor mode). Each hit hashes the header (123 MB), 0.2 s, more than the rest of the
# hit: the inode cache keeps its hash for the compilations after the first. Only the test programs'
# compilations get these settings.
set(qorva_test_pch_headers
  gtest/gtest.h gmock/gmock.h
  algorithm array atomic chrono cmath cstdint cstdio cstdlib cstring filesystem fstream functional
  iterator limits map memory mutex optional set sstream string string_view thread unordered_map
  utility vector)
# The options a target's compilations get from the libraries it links (their usage requirements,
# transitively), and its own.
function(_qorva_compile_options_reached target out)
  get_target_property(result ${target} COMPILE_OPTIONS)
  if(NOT result)
    set(result "")
  endif()
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  while(queue)
    list(POP_FRONT queue lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(options ${lib} INTERFACE_COMPILE_OPTIONS)
    if(options)
      list(APPEND result ${options})
    endif()
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The host of the precompiled header for test programs whose compilations also get <options>
# (machine and code options that GCC requires to match, such as -mcx16), made on first use; its
# name in <out>.
function(_qorva_test_pch_host options out)
  string(SHA1 key "${options}")
  string(SUBSTRING ${key} 0 8 key)
  get_property(hosts GLOBAL PROPERTY QORVA_TEST_PCH_HOSTS)
  list(FIND hosts ${key} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET hosts ${at} host)
    set(${out} ${host} PARENT_SCOPE)
    return()
  endif()
  list(LENGTH hosts count)
  math(EXPR count "${count} / 2")
  set(host qorva_test_pch_${count})
  set_property(GLOBAL APPEND PROPERTY QORVA_TEST_PCH_HOSTS ${key} ${host})
  set(source ${CMAKE_BINARY_DIR}/${host}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Holds a precompiled header of the test programs; written by the build.\n" @ONLY)
  add_executable(${host} ${source})
  target_compile_options(${host} PRIVATE ${QORVA_WARNINGS} ${options})
  target_link_libraries(${host} PRIVATE GTest::gtest_main GTest::gmock)
  set_property(TARGET ${host} PROPERTY QORVA_TEST_PCH_HOST ON)
  _qorva_test_optimisation(${host})
  set(headers "")
  foreach(header IN LISTS qorva_test_pch_headers)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
  endforeach()
  list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<BuildTreePaths.h$<ANGLE-R>>")
  target_precompile_headers(${host} PRIVATE ${headers})
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Foundation/BuildTree)
  _qorva_test_pch_launcher(${host})
  set(${out} ${host} PARENT_SCOPE)
endfunction()

# True when <target> is a GoogleTest program.
function(_qorva_is_test_program target out)
  get_target_property(type ${target} TYPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE" AND libs AND ("GTest::gtest" IN_LIST libs OR "GTest::gtest_main" IN_LIST libs
                                              OR "GTest::gmock" IN_LIST libs OR "GTest::gmock_main" IN_LIST libs))
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(_qorva_test_pch_launcher target)
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  list(FIND launcher env at)
  if(at EQUAL 0)
    list(INSERT launcher 1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                           CCACHE_INODECACHE=true)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endfunction()

# Gives the test program <target> the precompiled header of its options' host.
function(_qorva_use_test_pch target)
  _qorva_compile_options_reached(${target} options)
  list(FILTER options INCLUDE REGEX "^-[mf]")
  list(REMOVE_DUPLICATES options)
  list(SORT options)
  _qorva_test_pch_host("${options}" host)
  target_precompile_headers(${target} REUSE_FROM ${host})
  # Where GCC cannot use the header it reads its text, which includes the path functions' header
  # by name.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Runtime/Foundation/BuildTree)
  _qorva_test_pch_launcher(${target})
endfunction()

# The test programs' own sources (test bodies, fakes, test support) may compile at a level of their
# own (QORVA_TEST_OPTIMIZE); the engine's libraries they link keep the tree's. Optimising the
# GoogleTest expansions of a test batch is most of its compile time (-O1 under the sanitizers took 2.6
# times -O0's for a unity batch of renderer tests) and finds no fault the unoptimised build misses, so
# the sanitizer trees compile their test programs at -O0, and CI's plain tree asks for the same.
if(QORVA_TEST_OPTIMIZE STREQUAL "" AND qorva_sanitizers)
  set(QORVA_TEST_OPTIMIZE 0)
endif()
if(NOT QORVA_TEST_OPTIMIZE MATCHES "^([0123gs])?$")
  message(FATAL_ERROR "QORVA_TEST_OPTIMIZE must be empty or one of 0, 1, 2, 3, g, s")
endif()
# The undefined-behaviour sanitizer's null and alignment checks guard every pointer use, and its
# dynamic-type check every member call; in the unoptimised test programs they were most of that
# sanitizer's compile cost (a unity batch of UI tests: 28.6 s with all checks, 25.6 s without the
# type check, 19.6 s without null and alignment, 18.3 s with the address sanitizer alone). The test
# programs' own code leaves them out: a null use there still stops the test on its fault, the
# address sanitizer still checks every access, and the engine's libraries keep every check.
# Likewise the pointer-overflow check and the address sanitizer's use-after-scope poisoning of
# every local whose address is taken (at -O0 nearly every one): a unity batch of terrain tests
# took 20.8 s with them and 16.1 s without. The engine's libraries keep both; use after scope
# found a fault there (a damaged scene's type name read after its frame had gone).
set(qorva_test_sanitizer_cuts "")
if("undefined" IN_LIST qorva_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qorva_test_sanitizer_cuts -fno-sanitize=alignment,null,nonnull-attribute,returns-nonnull-attribute,vptr,pointer-overflow)
endif()
if("address" IN_LIST qorva_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND qorva_test_sanitizer_cuts -fno-sanitize-address-use-after-scope)
endif()
function(_qorva_test_optimisation target)
  _qorva_is_test_program(${target} test)
  if(test)
    if(NOT QORVA_TEST_OPTIMIZE STREQUAL "")
      target_compile_options(${target} PRIVATE -O${QORVA_TEST_OPTIMIZE})
    endif()
    if(qorva_test_sanitizer_cuts)
      target_compile_options(${target} PRIVATE ${qorva_test_sanitizer_cuts})
    endif()
  endif()
endfunction()

function(qorva_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  set(target qorva_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_options(${target} PRIVATE ${QORVA_WARNINGS})
  # Subsystem libraries are not linked to each other: libQorvaPlayer.so takes every one of them
  # whole, and a library listed both plainly and whole would be linked twice. The dependencies are
  # kept as a property and linked into the subsystem's test executable (qorva_subsystem_closure).
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  set_property(TARGET ${target} PROPERTY QORVA_DEPENDS ${ARG_DEPENDS})
  foreach(dep IN LISTS ARG_DEPENDS)
    if(TARGET ${dep})
      add_dependencies(${target} ${dep})
    endif()
  endforeach()
  qorva_unity(${target})
  set_property(GLOBAL APPEND PROPERTY QORVA_SUBSYSTEM_TARGETS ${target})
endfunction()

# The subsystem libraries a target needs, itself first, then what it depends on, transitively.
function(qorva_subsystem_closure target out)
  set(result ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_property(deps TARGET ${current} PROPERTY QORVA_DEPENDS)
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  # Static libraries link in dependency order: every library before the ones it depends on. Each
  # round takes, in their order, the libraries that none of the remaining ones depends on (each
  # library's dependencies are read once: configuring calls this a few hundred times).
  foreach(lib IN LISTS result)
    set(deps_of_${lib} "")
    if(TARGET ${lib})
      get_property(deps_of_${lib} TARGET ${lib} PROPERTY QORVA_DEPENDS)
    endif()
  endforeach()
  set(ordered "")
  set(remaining ${result})
  while(remaining)
    set(depended "")
    foreach(other IN LISTS remaining)
      list(APPEND depended ${deps_of_${other}})
    endforeach()
    set(next ${remaining})
    if(depended)
      list(REMOVE_ITEM next ${depended})
    endif()
    if(NOT next)
      list(APPEND ordered ${remaining})  # a cycle: keep the rest as found
      break()
    endif()
    list(APPEND ordered ${next})
    list(REMOVE_ITEM remaining ${next})
  endwhile()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# qorva_register_tests(<target>)
#   Registers the GoogleTest program <target> with CTest, as QORVA_TEST_GRANULARITY asks.
function(qorva_register_tests target)
  if(QORVA_TEST_GRANULARITY STREQUAL "suite")
    # CTest entries of whole test suites, made from the program's test list when CTest starts (see
    # cmake/QorvaSuiteTests.cmake): a sanitized process costs far more to start than most tests
    # take, and a hang still fails the entry of the suites it names.
    set(list_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${list_script}" CONTENT
"set(qorva_suite_program [[$<TARGET_FILE:${target}>]])
set(qorva_suite_target [[${target}]])
set(qorva_suite_listing [[${CMAKE_CURRENT_BINARY_DIR}/${target}.tests]])
set(qorva_suite_costs [[${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt]])
set(qorva_suite_timeout ${QORVA_TEST_TIMEOUT})
set(qorva_suite_batch ${QORVA_TEST_SUITE_BATCH})
set(qorva_suite_shader_cache [[${QORVA_TEST_SHADER_CACHE}]])
include([[${CMAKE_SOURCE_DIR}/cmake/QorvaSuiteTests.cmake]])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${list_script}")
    # The program's test list is written as soon as it is linked, beside the other build jobs:
    # CTest reads its include files one after another before it starts any test, and listing a
    # sanitized program there took it 7.5 s with a core idle. The include file lists the program
    # itself when this list is missing or older than the program.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -Dprogram=$<TARGET_FILE:${target}> -Doutput=${CMAKE_CURRENT_BINARY_DIR}/${target}.tests
              -P ${CMAKE_SOURCE_DIR}/cmake/QorvaListTests.cmake
      VERBATIM)
  elseif(QORVA_TEST_GRANULARITY STREQUAL "none")
    # A tree whose programs are run by other means than CTest (the thread tree: scripts/test.sh).
  elseif(QORVA_TEST_GRANULARITY STREQUAL "test")
    # Each test is one CTest entry with a time-out: a hang fails that test by name.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT}
                         ENVIRONMENT "MESA_SHADER_CACHE_DIR=${QORVA_TEST_SHADER_CACHE}")
  else()
    message(FATAL_ERROR "QORVA_TEST_GRANULARITY must be test, suite or none")
  endif()
endfunction()

function(qorva_add_tests name)
  if(NOT QORVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target ${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_options(${target} PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE QORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               QORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The services later subsystems give to the linked ones are linked once every folder exists.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qorva_link_given_services [[${target}]] ${ARG_LIBS})")
  qorva_unity(${target})
  qorva_register_tests(${target})
endfunction()

function(qorva_add_benchmark name)
  if(NOT QORVA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# libQorvaPlayer.so: every subsystem library linked whole, so all engine symbols are exported
# for native plug-ins, plus the executable that calls into it.
function(qorva_add_player_library)
  get_property(targets GLOBAL PROPERTY QORVA_SUBSYSTEM_TARGETS)
  add_library(QorvaPlayer SHARED ${CMAKE_SOURCE_DIR}/Runtime/PlayerLibrary.cpp)
  target_include_directories(QorvaPlayer PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  if(targets)
    # Whole archives through the linker flags rather than the LINK_LIBRARY feature: a subsystem
    # library also reaches the link as another subsystem's dependency, which the feature refuses.
    # Those later plain mentions add nothing, as every member is already in.
    target_link_libraries(QorvaPlayer PRIVATE -Wl,--whole-archive ${targets} -Wl,--no-whole-archive)
  endif()
  target_link_options(QorvaPlayer PRIVATE -Wl,--no-undefined)
  # The display and graphics libraries' entry points are the player's own (Platform/Windows'
  # LazySystemLibraries), which open them on first call: their libraries, still on the link line
  # as the subsystems' dependencies, are recorded only where something else calls them.
  target_link_options(QorvaPlayer PRIVATE -Wl,--as-needed)
  # Calls between the library's own functions bind inside it at link time (no PLT hop, fewer
  # symbol lookups at load). Data and the exported interface stay as they are, so plug-ins still
  # reach every engine symbol. Sanitizer builds keep the default, so their interceptors stay first.
  if(NOT qorva_sanitizers)
    target_link_options(QorvaPlayer PRIVATE -Wl,-Bsymbolic-functions)
  endif()
  # The executable exists once the player shell does.
  if(TARGET qorva_WindowsPlayer)
    add_executable(QorvaPlayerExe ${CMAKE_SOURCE_DIR}/Runtime/PlayerMain.cpp)
    set_target_properties(QorvaPlayerExe PROPERTIES OUTPUT_NAME QorvaPlayer
                          BUILD_RPATH "$ORIGIN/../lib" INSTALL_RPATH "$ORIGIN/../lib")
    target_link_libraries(QorvaPlayerExe PRIVATE QorvaPlayer)
  endif()
endfunction()

# qorva_add_globbed_subsystem(<name> [DEPENDS ...] [LIBS ...] [TEST_LIBS ...] [SKIP_FOLDERS ...])
#   Sources are every .cpp below the calling folder except those under a Tests/ folder; the tests
#   are every .cpp below <folder>/Tests. Several developers add files to one subsystem at once
#   without editing this list. SKIP_FOLDERS: subfolders that are subsystems of their own.
function(qorva_add_globbed_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;TEST_LIBS;SKIP_FOLDERS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/Tests/")
  foreach(folder IN LISTS ARG_SKIP_FOLDERS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  qorva_add_subsystem(${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS} LIBS ${ARG_LIBS})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
  if(tests)
    string(TOLOWER ${name} lower)
    # Listed twice so that a library earlier in the list may use one that comes after it.
    qorva_subsystem_closure(qorva_${name} libs)
    qorva_add_tests(${lower} SOURCES ${tests} LIBS ${libs} ${libs} ${ARG_TEST_LIBS})
  endif()
endfunction()

# qorva_link_given_services(<subsystem target> <given subsystem target>...)
#   A subsystem may use the services that a later subsystem gives it (the texture formats and images
#   that the device layer and the atlas packer use). Those libraries exist only once every folder is
#   configured, so every test program whose subsystems use such services links them, with what they
#   depend on, at the end of configuration (_qorva_link_given_services).
function(qorva_link_given_services target)
  if(TARGET ${target})
    set_property(TARGET ${target} APPEND PROPERTY QORVA_GIVEN ${ARGN})
  endif()
endfunction()

function(_qorva_link_given_services tests)
  # Only the subsystem libraries matter here (imported targets of a folder are not visible at the top).
  set(linked "")
  set(given "")
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^qorva_" AND TARGET ${lib})
      list(APPEND linked ${lib})
      get_property(services TARGET ${lib} PROPERTY QORVA_GIVEN)
      list(APPEND given ${services})
    endif()
  endforeach()
  set(libs "")
  foreach(service IN LISTS given)
    if(TARGET ${service} AND NOT service IN_LIST linked)
      qorva_subsystem_closure(${service} closure)
      list(APPEND libs ${closure})
    endif()
  endforeach()
  if(libs)
    list(REMOVE_DUPLICATES libs)
    list(REMOVE_DUPLICATES linked)
    target_link_libraries(${tests} PRIVATE ${libs} ${linked} ${libs})
  endif()
endfunction()

# qorva_add_fuzzer(<name> SUBSYSTEM qorva_<X> SOURCES ... CORPUS <folder> [FUZZ_ONLY] [LIBS ...])
#   The fuzz target fuzz_<name> over the subsystem <X> and what it depends on. In a fuzzing build
#   (QORVA_FUZZ, clang) it is a libFuzzer program of its own (scripts/fuzz.sh runs it). In every
#   other build with QORVA_FUZZ_REPLAYS, all targets share one replay program instead,
#   bin/fuzz_replays <name> <file or folder>... (Runtime/Foundation/Fuzz/FuzzReplayMain.cc), linked
#   once rather than once per target: fuzz_<name> is then an object library of the target's own
#   fuzzer file, compiled with its entry points renamed (LLVMFuzzerTestOneInput to
#   QorvaFuzzEntry_<name>, LLVMFuzzerInitialize to QorvaFuzzInit_<name>), and the program looks the
#   name up in a table written at configuration (qorva_finish_fuzz_replays). The target's other
#   sources are compiled once for all targets, unless a subsystem the program links has them. The
#   program links the subsystems and LIBS of every target. CTest replays each checked-in corpus in a
#   process of its own (fuzz_<name>.corpus), so every sanitizer build CI makes runs every corpus.
#   Fuzzer files therefore keep their helpers file-local (static or an anonymous namespace), and
#   their namespace-scope objects do no work at start: every target's are constructed in every
#   replay. FUZZ_ONLY: a target whose corpus a test program already replays exists in fuzzing
#   builds only (no second copy to build).
function(qorva_add_fuzzer name)
  cmake_parse_arguments(ARG "FUZZ_ONLY" "SUBSYSTEM;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET ${ARG_SUBSYSTEM})
    return()
  endif()
  set(target fuzz_${name})
  set(corpus ${CMAKE_SOURCE_DIR}/${ARG_CORPUS})
  qorva_subsystem_closure(${ARG_SUBSYSTEM} libs)
  if(QORVA_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${libs} ${libs} ${ARG_LIBS})
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qorva_link_given_services [[${target}]] ${libs})")
  elseif(ARG_FUZZ_ONLY)
    return()
  elseif(QORVA_BUILD_TESTS AND QORVA_FUZZ_REPLAYS)
    # The fuzzer files (those that define the entry point) here; the other sources, the libraries
    # and the test entry once every target is known (qorva_finish_fuzz_replays).
    set(own "")
    set(shared "")
    foreach(source IN LISTS ARG_SOURCES)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      file(STRINGS ${source} entry REGEX "LLVMFuzzerTestOneInput")
      if(entry)
        list(APPEND own ${source})
      else()
        list(APPEND shared ${source})
      endif()
    endforeach()
    if(NOT own)
      message(FATAL_ERROR "fuzz target ${name}: no source defines LLVMFuzzerTestOneInput")
    endif()
    add_library(${target} OBJECT ${own})
    target_compile_definitions(${target} PRIVATE
      LLVMFuzzerTestOneInput=QorvaFuzzEntry_${name} LLVMFuzzerInitialize=QorvaFuzzInit_${name})
    target_link_libraries(${target} PRIVATE ${libs} ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY QORVA_FUZZ_REPLAY_NAMES ${name})
    set_property(GLOBAL APPEND PROPERTY QORVA_FUZZ_REPLAY_SOURCES ${shared})
    set_property(GLOBAL APPEND PROPERTY QORVA_FUZZ_REPLAY_LIBS ${libs} ${libs} ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY QORVA_FUZZ_REPLAY_SUBSYSTEMS ${libs})
  else()
    return()
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_options(${target} PRIVATE ${QORVA_WARNINGS})
  set_property(TARGET ${target} PROPERTY QORVA_FUZZ_CORPUS ${corpus})
  set_property(GLOBAL APPEND PROPERTY QORVA_FUZZ_TARGETS ${target})
endfunction()

# qorva_finish_fuzz_replays()
#   Called by the top CMakeLists.txt once every fuzz target is declared (before qorva_finish_targets):
#   makes the replay program fuzz_replays of the targets' object libraries, its table of targets
#   (fuzz_replays.targets.cc in the build folder: name, entry point, optional initialisation), the
#   targets' other sources once each (those no linked subsystem compiles already, which would
#   otherwise be linked twice), the libraries of every target, and a CTest entry per corpus.
function(qorva_finish_fuzz_replays)
  get_property(names GLOBAL PROPERTY QORVA_FUZZ_REPLAY_NAMES)
  if(NOT names)
    return()
  endif()
  get_property(shared GLOBAL PROPERTY QORVA_FUZZ_REPLAY_SOURCES)
  get_property(libs GLOBAL PROPERTY QORVA_FUZZ_REPLAY_LIBS)
  get_property(subsystems GLOBAL PROPERTY QORVA_FUZZ_REPLAY_SUBSYSTEMS)
  list(REMOVE_DUPLICATES subsystems)
  set(compiled "")
  foreach(lib IN LISTS subsystems)
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND compiled ${source})
    endforeach()
  endforeach()
  if(shared)
    list(REMOVE_DUPLICATES shared)
  endif()
  if(shared AND compiled)
    list(REMOVE_ITEM shared ${compiled})
  endif()
  set(declarations "")
  set(rows "")
  foreach(name IN LISTS names)
    string(APPEND declarations "extern \"C\" int QorvaFuzzEntry_${name}(const uint8_t* data, size_t size);\n"
                               "extern \"C\" __attribute__((weak)) int QorvaFuzzInit_${name}(int* argc, char*** argv);\n")
    string(APPEND rows "    {\"${name}\", &QorvaFuzzEntry_${name}, &QorvaFuzzInit_${name}},\n")
  endforeach()
  list(LENGTH names count)
  set(table ${CMAKE_BINARY_DIR}/fuzz_replays.targets.cc)
  file(CONFIGURE OUTPUT ${table} @ONLY CONTENT
"// The fuzz targets of the replay program, written by the build (qorva_finish_fuzz_replays).
#include \"Foundation/Fuzz/FuzzReplayTargets.h\"

${declarations}
const FuzzReplayTarget kFuzzReplayTargets[] = {
${rows}};
const size_t kFuzzReplayTargetCount = ${count};
")
  add_executable(fuzz_replays ${CMAKE_SOURCE_DIR}/Runtime/Foundation/Fuzz/FuzzReplayMain.cc ${table} ${shared})
  target_include_directories(fuzz_replays PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_options(fuzz_replays PRIVATE ${QORVA_WARNINGS})
  foreach(name IN LISTS names)
    target_link_libraries(fuzz_replays PRIVATE fuzz_${name})
  endforeach()
  target_link_libraries(fuzz_replays PRIVATE ${libs})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qorva_link_given_services fuzz_replays ${subsystems})")
  foreach(name IN LISTS names)
    get_property(corpus TARGET fuzz_${name} PROPERTY QORVA_FUZZ_CORPUS)
    add_test(NAME fuzz_${name}.corpus COMMAND fuzz_replays ${name} ${corpus})
    set_tests_properties(fuzz_${name}.corpus PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT})
  endforeach()
  # A name the program does not know ends it with status 2 and says so, reading no input.
  add_test(NAME fuzz_replays.UnknownTarget COMMAND sh -c
    "out=$(\"$0\" no_such_target \"$1\" 2>&1); status=$?; echo \"$out\"; [ $status -eq 2 ] && case \"$out\" in *\"no fuzz target 'no_such_target'\"*\"$2\"*) exit 0 ;; esac; exit 1"
    $<TARGET_FILE:fuzz_replays> ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${name})
  set_tests_properties(fuzz_replays.UnknownTarget PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT})
endfunction()

# qorva_outside_demo_tool(<target>)
#   Turns the demo tool's target into Tools/DemoGame/OutsideTool.cpp, which runs QORVA_DEMOGAME_TOOL
#   with its own arguments: every rule and test that runs $<TARGET_FILE:DemoGame> then runs the given
#   tool, and the tree compiles none of the tool's sources. It is left unsanitized (it only starts
#   the other program) and relinks when the given tool changes, so the rules that run it run again.
function(qorva_outside_demo_tool target)
  if(NOT IS_ABSOLUTE "${QORVA_DEMOGAME_TOOL}" OR NOT EXISTS "${QORVA_DEMOGAME_TOOL}"
     OR IS_DIRECTORY "${QORVA_DEMOGAME_TOOL}")
    message(FATAL_ERROR "QORVA_DEMOGAME_TOOL: '${QORVA_DEMOGAME_TOOL}' is not the absolute path of a built DemoGame")
  endif()
  file(RELATIVE_PATH tool ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${QORVA_DEMOGAME_TOOL})
  set_target_properties(${target} PROPERTIES
    SOURCES ${CMAKE_SOURCE_DIR}/Tools/DemoGame/OutsideTool.cpp
    LINK_LIBRARIES ""
    INCLUDE_DIRECTORIES ""
    COMPILE_DEFINITIONS "QORVA_OUTSIDE_TOOL=\"${tool}\""
    COMPILE_OPTIONS "${QORVA_WARNINGS};-fno-sanitize=all"
    LINK_OPTIONS -fno-sanitize=all
    LINK_DEPENDS ${QORVA_DEMOGAME_TOOL}
    BUILD_RPATH "")
endfunction()
