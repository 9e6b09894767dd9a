# The compute test game ("--compute-game"): its tool content, and the end-to-end test that runs the
# real player on it headless and compares its screen shot with the same kernel dispatched by a plain
# GL program.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCompute.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoComputeKernel.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(democompute_tests Tests/DemoComputeTests.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoComputeKernel.cpp)
  target_compile_options(democompute_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(democompute_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(democompute_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  target_link_libraries(democompute_tests PRIVATE GTest::gtest_main PNG::PNG OpenGL::OpenGL OpenGL::EGL)
  add_dependencies(democompute_tests DemoGameFolder DemoGame)
  qorva_register_tests(democompute_tests)
endif()
