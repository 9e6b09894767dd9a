# The batch colours test game ("--batch-colours-game"): its tool content, and the end-to-end test that
# runs the real player on it headless on the GL core device (threaded and direct) under the GL call
# counter and compares the batched pictures with the ones drawn quad by quad and with its own.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoBatchColours.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demobatchcolours_tests Tests/DemoBatchColoursTests.cpp)
  target_compile_options(demobatchcolours_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demobatchcolours_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demobatchcolours_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_GL_PASS_COUNTER="$<TARGET_FILE:demo_gl_pass_counter>")
  target_link_libraries(demobatchcolours_tests PRIVATE GTest::gtest_main)
  add_dependencies(demobatchcolours_tests DemoGameFolder DemoGame demo_gl_pass_counter)
  qorva_register_tests(demobatchcolours_tests)
endif()
