# Read by CTest (a test include file): lists the GoogleTest program qorva_suite_program's suites and
# adds one CTest entry per suite, "<program>:<suite>" (a suite name may recur in two programs), that
# runs the suite's tests in one process.
#
# A suite's time-out is the per-test one times its number of tests, at most four times the
# per-test one. Suites with more tests have a higher cost, so CTest starts them first and the
# longest ones do not end the run alone.
if(NOT EXISTS "${qorva_suite_program}")
  add_test("${qorva_suite_target}_NOT_BUILT" "${qorva_suite_program}")
  return()
endif()
execute_process(COMMAND "${qorva_suite_program}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test("${qorva_suite_target}_LIST_FAILED" "${qorva_suite_program}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(count 0)
macro(qorva_add_suite_entry)
  if(NOT suite STREQUAL "" AND count GREATER 0)
    math(EXPR suite_timeout "${qorva_suite_timeout} * ${count}")
    math(EXPR suite_cap "${qorva_suite_timeout} * 4")
    if(suite_timeout GREATER suite_cap)
      set(suite_timeout ${suite_cap})
    endif()
    add_test("${qorva_suite_target}:${suite}" "${qorva_suite_program}" "--gtest_filter=${suite}.*"
             --gtest_brief=1)
    set_tests_properties("${qorva_suite_target}:${suite}" PROPERTIES TIMEOUT ${suite_timeout} COST ${count}
                         LABELS "${qorva_suite_target}" ENVIRONMENT "MESA_SHADER_CACHE_DIR=${qorva_suite_shader_cache}")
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
