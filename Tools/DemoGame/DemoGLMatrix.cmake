# The GL matrix test game ("--gl-matrix-game", with "--legacy-gl" or "--d3d12"): its tool content, and
# the end-to-end test that runs the real player on it headless (GL core threaded and direct, legacy
# GL, Direct3D 12) and compares each shot with the coverage the test computes from the loaded matrices.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoGLMatrix.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demoglmatrix_tests Tests/DemoGLMatrixTests.cpp)
  target_compile_options(demoglmatrix_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoglmatrix_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoglmatrix_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(demoglmatrix_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(demoglmatrix_tests DemoGameFolder DemoGame)
  qorva_register_tests(demoglmatrix_tests)
endif()
