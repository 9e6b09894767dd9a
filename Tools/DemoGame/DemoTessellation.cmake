# The tessellation test game ("--tessellation-game"): its tool content, and the end-to-end test that
# runs the real player on it headless on the GL core device (threaded and direct) under the GL call
# counter and compares each shot with the tessellated triangles the test rasterises itself.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoTessellation.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demotessellation_tests Tests/DemoTessellationTests.cpp)
  target_compile_options(demotessellation_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demotessellation_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demotessellation_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_GL_PASS_COUNTER="$<TARGET_FILE:demo_gl_pass_counter>")
  target_link_libraries(demotessellation_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(demotessellation_tests DemoGameFolder DemoGame demo_gl_pass_counter)
  qorva_register_tests(demotessellation_tests)
endif()
