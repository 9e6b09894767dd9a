# The physics test game's end-to-end test: the demo written again with "--physics", run headless by
# the real player, its probe's log and its picture checked (Tests/PhysicsDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  find_package(PNG REQUIRED)
  add_executable(physicsgame_tests Tests/PhysicsDemoTests.cpp)
  target_compile_options(physicsgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(physicsgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(physicsgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(physicsgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(physicsgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(physicsgame_tests)
endif()
