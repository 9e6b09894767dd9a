# The legacy animation test game's end-to-end test: the demo written again with "--legacy-animation",
# run headless by the real player, its log checked against an independent Python reading and
# evaluation of the clips written into the scene, and its picture against the plain GL program's of the
# demo's scene with the cube posed there (Tests/LegacyAnimationDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  find_package(PNG REQUIRED)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(legacyanimationgame_tests Tests/LegacyAnimationDemoTests.cpp)
  target_compile_options(legacyanimationgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(legacyanimationgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(legacyanimationgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_CLIP_READER="${CMAKE_CURRENT_SOURCE_DIR}/Tests/legacy_clip_reader.py"
    QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}" QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_link_libraries(legacyanimationgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(legacyanimationgame_tests DemoGameFolder DemoGame DemoSceneDescription demo_reference_render)
  qorva_register_tests(legacyanimationgame_tests)
endif()
