# The Animator test game's end-to-end test: the demo written again with "--animator-game", run
# headless by the real player; the cube's logged poses against the independent Python model of the
# clips and the controller (Tests/animator_model.py), a second run against the first, and the
# screenshots of frames 15 and 60 against the plain GL program's pictures of the scene with and
# without the posed cube, and the skinned "Reed" an Animator with an optimised hierarchy bends
# against the same program's strip bent by the clip's angle (Tests/DemoAnimatorTests.cpp).
if(QORVA_BUILD_TESTS)
  find_package(PNG REQUIRED)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(animatorgame_tests Tests/DemoAnimatorTests.cpp)
  target_compile_options(animatorgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(animatorgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(animatorgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_ANIMATOR_MODEL="${CMAKE_CURRENT_SOURCE_DIR}/Tests/animator_model.py"
    QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}" QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_link_libraries(animatorgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(animatorgame_tests DemoGameFolder DemoGame DemoSceneDescription demo_reference_render)
  qorva_register_tests(animatorgame_tests)
endif()
