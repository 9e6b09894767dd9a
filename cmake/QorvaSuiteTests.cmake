# Read by CTest (a test include file): lists the GoogleTest program qorva_suite_program's suites and
# adds CTest entries that each run whole suites in one process: "<program>:<suite>" for a suite of
# qorva_suite_batch tests or more, "<program>:<suite>+<suite>+..." for neighbouring smaller suites
# run together until they hold that many tests (a suite name may recur in two programs). A process
# of a sanitized program costs a third to three quarters of a second to start (the runtime, Mono, a
# GL context), more than most suites take.
#
# An entry's time-out is the per-test one times its number of tests, at most four times the
# per-test one. Entries with more tests have a higher cost, so CTest starts them first and the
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
set(batch_suites "")
set(batch_count 0)
if(NOT DEFINED qorva_suite_batch)
  set(qorva_suite_batch 1)
endif()
macro(qorva_add_batch_entry)
  if(batch_count GREATER 0)
    string(REPLACE ";" "+" entry_name "${batch_suites}")
    set(entry_filter "")
    foreach(member IN LISTS batch_suites)
      list(APPEND entry_filter "${member}.*")
    endforeach()
    string(REPLACE ";" ":" entry_filter "${entry_filter}")
    math(EXPR entry_timeout "${qorva_suite_timeout} * ${batch_count}")
    math(EXPR entry_cap "${qorva_suite_timeout} * 4")
    if(entry_timeout GREATER entry_cap)
      set(entry_timeout ${entry_cap})
    endif()
    add_test("${qorva_suite_target}:${entry_name}" "${qorva_suite_program}" "--gtest_filter=${entry_filter}"
             --gtest_brief=1)
    set_tests_properties("${qorva_suite_target}:${entry_name}" PROPERTIES TIMEOUT ${entry_timeout}
                         COST ${batch_count} LABELS "${qorva_suite_target}"
                         ENVIRONMENT "MESA_SHADER_CACHE_DIR=${qorva_suite_shader_cache}")
    set(batch_suites "")
    set(batch_count 0)
  endif()
endmacro()
# A suite of its own batch size or more is an entry alone; smaller ones join the open batch, which
# is closed once it holds that many tests.
macro(qorva_add_suite_entry)
  if(NOT suite STREQUAL "" AND count GREATER 0)
    if(count GREATER_EQUAL qorva_suite_batch)
      set(held_suites "${batch_suites}")
      set(held_count ${batch_count})
      set(batch_suites "${suite}")
      set(batch_count ${count})
      qorva_add_batch_entry()
      set(batch_suites "${held_suites}")
      set(batch_count ${held_count})
    else()
      list(APPEND batch_suites "${suite}")
      math(EXPR batch_count "${batch_count} + ${count}")
      if(batch_count GREATER_EQUAL qorva_suite_batch)
        qorva_add_batch_entry()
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
qorva_add_batch_entry()
