# The humanoid controller test game's end-to-end test: the demo written again with "--humanoid-game",
# run headless by the real player; its log shows the blend trees' clip weights, the IK goal, the
# masked layer and the target match, each checked against values the test computes
# (Tests/DemoHumanoidTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoHumanoid.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(humanoidgame_tests Tests/DemoHumanoidTests.cpp)
  target_compile_options(humanoidgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(humanoidgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_BLEND_WEIGHTS="${CMAKE_SOURCE_DIR}/Runtime/Animation/Tests/Data/BlendTrees/make_blend_weights.py")
  target_include_directories(humanoidgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(humanoidgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(humanoidgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(humanoidgame_tests)
endif()
