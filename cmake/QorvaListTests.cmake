# cmake -Dprogram=<GoogleTest program> -Doutput=<file> -P QorvaListTests.cmake
#   Writes the program's --gtest_list_tests output to <file>, for cmake/QorvaSuiteTests.cmake to read
#   when CTest starts. The list only names tests, so a sanitized program skips its leak check here.
#   A program that cannot list its tests leaves no file: the include file lists it again and adds
#   the entry that fails.
file(REMOVE "${output}")
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(status EQUAL 0)
  file(WRITE "${output}.part" "${listing}")
  file(RENAME "${output}.part" "${output}")
endif()
