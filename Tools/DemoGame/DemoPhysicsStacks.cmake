# The stacks test game (DemoPhysicsStacks.h) and its end-to-end test: the demo written again with
# "--physics-stacks-game", run headless by the real player once per scene; the towers' drifts and
# sleep, the pile's sleep after it settles and the locked joints' opening checked from its log
# (Tests/DemoPhysicsStacksTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoPhysicsStacks.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(physicsstacksgame_tests Tests/DemoPhysicsStacksTests.cpp)
  target_compile_options(physicsstacksgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(physicsstacksgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(physicsstacksgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(physicsstacksgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(physicsstacksgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(physicsstacksgame_tests)
endif()
