# The human pose test game's end-to-end test: the demo written again with "--human-pose-game", run
# headless by the real player; its log shows the human avatar its script built, the lower legs'
# axis lengths against the tool's rig, and a pose read back (Tests/DemoHumanPoseTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoHumanPose.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(humanposegame_tests Tests/DemoHumanPoseTests.cpp)
  target_compile_options(humanposegame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(humanposegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(humanposegame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(humanposegame_tests PRIVATE GTest::gtest_main)
  add_dependencies(humanposegame_tests DemoGameFolder DemoGame)
  qorva_register_tests(humanposegame_tests)
endif()
