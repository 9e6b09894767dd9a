# The effects test game end to end (DemoEffects.h): the real player's shots of a trail and a
# projector's footprint, each against the path, the trail's time and the projector's frustum as the
# test works them out.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoEffects.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(effectsgame_tests Tests/DemoEffectsTests.cpp)
  target_compile_options(effectsgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(effectsgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(effectsgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(effectsgame_tests DemoGameFolder)
  qorva_register_tests(effectsgame_tests)
endif()
