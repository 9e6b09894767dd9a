# The preloaded GL pass counter (Tests/GLPassCounter.cpp) and the check that the frame-rate
# benchmark's anchor, the plain GL program with "--player-passes", draws the player's frames. The
# counter is never instrumented: in a sanitizer tree it is loaded before the sanitizer's runtime.
add_library(demo_gl_pass_counter SHARED Tests/GLPassCounter.cpp)
target_compile_options(demo_gl_pass_counter PRIVATE ${QORVA_WARNINGS} -fno-sanitize=all)
target_link_options(demo_gl_pass_counter PRIVATE -fno-sanitize=all)
target_link_libraries(demo_gl_pass_counter PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(demo_gl_pass_counter PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(QORVA_BUILD_TESTS)
  add_executable(demoframepasses_tests Tests/DemoFramePassesTests.cpp)
  target_compile_options(demoframepasses_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoframepasses_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoframepasses_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}"
                             QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>"
                             QORVA_GL_PASS_COUNTER="$<TARGET_FILE:demo_gl_pass_counter>")
  target_link_libraries(demoframepasses_tests PRIVATE GTest::gtest_main)
  add_dependencies(demoframepasses_tests DemoGameFolder DemoSceneDescription demo_reference_render demo_gl_pass_counter)
  qorva_register_tests(demoframepasses_tests)
endif()
