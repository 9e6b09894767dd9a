# The test games' table (DemoGameList.h), and the tests of the tool's usage, of every listed game
# quitting by itself after "-frames N", and of two runs on a fixed clock giving the same log.
target_sources(DemoGame PRIVATE DemoGameList.cpp)
if(QORVA_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The usage check runs the tool alone: a tree that runs another tree's tool (QORVA_DEMOGAME_TOOL)
  # leaves it to that tree.
  set(game_table_checks every-game-quits fixed-clock)
  if(NOT QORVA_DEMOGAME_TOOL)
    list(PREPEND game_table_checks usage)
  endif()
  foreach(check IN LISTS game_table_checks)
    add_test(NAME DemoGame.GameTable.${check}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/Tests/game_table_runs.py ${check}
                     --tool $<TARGET_FILE:DemoGame> --demo ${DEMO_DIR})
  endforeach()
  # Four games run at a time. It counts as two of CTest's slots and starts first (COST): an entry
  # that needs every slot waits until no other one runs, which left it to end the run alone.
  set_tests_properties(DemoGame.GameTable.every-game-quits PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT} PROCESSORS 2 COST 1100)
  set_tests_properties(DemoGame.GameTable.fixed-clock PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT})
  if(NOT QORVA_DEMOGAME_TOOL)
    set_tests_properties(DemoGame.GameTable.usage PROPERTIES TIMEOUT ${QORVA_TEST_TIMEOUT})
  endif()
endif()
