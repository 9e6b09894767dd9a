# The trigger walls test game (DemoTriggerWalls.h) and its end-to-end test: the demo written again
# with "--trigger-walls-game", run headless by the real player twice (the second time with other
# allocations first); each bullet's enters and exits held against the crossings computed from its
# straight path, the stay messages of every step held equal in both runs
# (Tests/DemoTriggerWallsTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoTriggerWalls.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(triggerwallsgame_tests Tests/DemoTriggerWallsTests.cpp)
  target_compile_options(triggerwallsgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(triggerwallsgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(triggerwallsgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(triggerwallsgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(triggerwallsgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(triggerwallsgame_tests)
endif()
