# The legacy-network test game's end-to-end test: the demo written again with "--legacy-network",
# run as two real players (a server and a client) in a network namespace the test makes, their logs
# checked (Tests/LegacyNetworkDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(legacynetworkgame_tests Tests/LegacyNetworkDemoTests.cpp)
  target_compile_options(legacynetworkgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(legacynetworkgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(legacynetworkgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(legacynetworkgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(legacynetworkgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(legacynetworkgame_tests)
endif()
