# The preferences test game's end-to-end test: the demo written again with "--prefs-game", run by the
# real player, killed (SIGKILL) while its script sets and saves preferences and crashed through
# "-test-crash prefs" right after a set, and filled with values until a set is refused; the next
# start's log shows what the store kept
# (Tests/DemoPrefsTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(prefsgame_tests Tests/DemoPrefsTests.cpp)
  target_compile_options(prefsgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(prefsgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_SOURCE_DIR})
  target_compile_definitions(prefsgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(prefsgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(prefsgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(prefsgame_tests)
endif()
