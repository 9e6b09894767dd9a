# The horde test game (DemoHorde.h) and its end-to-end test: the demo written again with
# "--horde-game", run headless by the real player with the pair log on; its script's tally of the
# trigger pairs its messages left open, its geometric count, the engine's and the kit's pair
# records held against each other (Tests/DemoHordeTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoHorde.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(hordegame_tests Tests/DemoHordeTests.cpp)
  target_compile_options(hordegame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(hordegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(hordegame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(hordegame_tests PRIVATE GTest::gtest_main)
  add_dependencies(hordegame_tests DemoGameFolder DemoGame)
  qorva_register_tests(hordegame_tests)
endif()
