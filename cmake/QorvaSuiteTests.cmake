# Read by CTest (a test include file): lists the GoogleTest program qorva_suite_program's suites and
# adds CTest entries that each run whole suites in one process: "<program>:<suite>" for a suite of
# qorva_suite_batch tests or more, "<program>:<suite>+<suite>+..." for neighbouring smaller suites
# run together until they hold that many tests (a suite name may recur in two programs). A process
# of a sanitized program costs a third to three quarters of a second to start (the runtime, Mono, a
# GL context), more than most suites take.
#
# An entry's time-out is the per-test one times its number of tests, at most four times the
# per-test one. CTest starts the entries that took longest first (its cost data, qorva_suite_costs),
# so that the longest ones do not end the run alone. It reads that data only for entries without a
# COST of their own, so an entry gets one, its number of tests, only when the data has no time for it.
if(NOT EXISTS "${qorva_suite_program}")
  add_test("${qorva_suite_target}_NOT_BUILT" "${qorva_suite_program}")
  return()
endif()
# The list the build wrote after linking the program (cmake/QorvaListTests.cmake), or the program's
# own when that is missing or not newer than the program.
if(DEFINED qorva_suite_listing AND EXISTS "${qorva_suite_listing}"
   AND NOT "${qorva_suite_program}" IS_NEWER_THAN "${qorva_suite_listing}")
  file(READ "${qorva_suite_listing}" listing)
else()
  execute_process(COMMAND "${qorva_suite_program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    add_test("${qorva_suite_target}_LIST_FAILED" "${qorva_suite_program}" --gtest_list_tests)
    return()
  endif()
endif()
# The entries the cost data has a time for ("<name> <runs> <seconds>" lines).
set(qorva_suite_timed "")
if(DEFINED qorva_suite_costs AND EXISTS "${qorva_suite_costs}")
  file(STRINGS "${qorva_suite_costs}" qorva_suite_timed REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
  list(TRANSFORM qorva_suite_timed REPLACE " .*" "")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(count 0)
set(batch_suites "")
set(batch_count 0)
if(NOT DEFINED qorva_suite_batch)
  set(qorva_suite_batch 1)
endif()
# One entry running the suites given after its test count.
function(qorva_add_entry count)
  string(REPLACE ";" "+" name "${ARGN}")
  list(TRANSFORM ARGN APPEND ".*" OUTPUT_VARIABLE filter)
  string(REPLACE ";" ":" filter "${filter}")
  math(EXPR timeout "${qorva_suite_timeout} * ${count}")
  math(EXPR cap "${qorva_suite_timeout} * 4")
  if(timeout GREATER cap)
    set(timeout ${cap})
  endif()
  add_test("${qorva_suite_target}:${name}" "${qorva_suite_program}" "--gtest_filter=${filter}" --gtest_brief=1)
  set_tests_properties("${qorva_suite_target}:${name}" PROPERTIES TIMEOUT ${timeout}
                       LABELS "${qorva_suite_target}" ENVIRONMENT "MESA_SHADER_CACHE_DIR=${qorva_suite_shader_cache}")
  list(FIND qorva_suite_timed "${qorva_suite_target}:${name}" timed)
  if(timed EQUAL -1)
    set_tests_properties("${qorva_suite_target}:${name}" PROPERTIES COST ${count})
  endif()
endfunction()
macro(qorva_close_batch)
  if(batch_count GREATER 0)
    qorva_add_entry(${batch_count} ${batch_suites})
    set(batch_suites "")
    set(batch_count 0)
  endif()
endmacro()
# A suite of its own batch size or more is an entry alone; smaller ones join the open batch, which
# is closed once it holds that many tests.
macro(qorva_add_suite_entry)
  if(NOT suite STREQUAL "" AND count GREATER 0)
    if(count GREATER_EQUAL qorva_suite_batch)
      qorva_add_entry(${count} "${suite}")
    else()
      list(APPEND batch_suites "${suite}")
      math(EXPR batch_count "${batch_count} + ${count}")
      if(batch_count GREATER_EQUAL qorva_suite_batch)
        qorva_close_batch()
      endif()
    endif()
  endif()
endmacro()
foreach(line IN LISTS lines)
  # "Suite." (or "Prefix/Suite/0.  # TypeParam = ...") starts a suite; indented lines are its tests.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    qorva_add_suite_entry()
    set(suite "${CMAKE_MATCH_1}")
    set(count 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
qorva_add_suite_entry()
qorva_close_batch()
