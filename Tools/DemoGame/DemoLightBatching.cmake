# Batching beside lights in the engine started in-process on a copy of the demo with the GL core
# device: unlit sprites keep their batch and picture with lights on, lit cubes of one material keep
# their own lights (DemoLightBatchingTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(demolightbatching_tests Tests/DemoLightBatchingTests.cpp)
  target_compile_options(demolightbatching_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demolightbatching_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demolightbatching_tests PRIVATE QORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(demolightbatching_tests PRIVATE QorvaPlayer GTest::gtest_main)
  set_target_properties(demolightbatching_tests PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
  add_dependencies(demolightbatching_tests DemoGameFolder)
  qorva_register_tests(demolightbatching_tests)
endif()
