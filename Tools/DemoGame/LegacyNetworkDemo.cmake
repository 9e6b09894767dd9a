# The legacy-network test game's end-to-end test: the demo written again with "--legacy-network",
# run as three real players (a server and two clients) and a stand-in master server in a network
# namespace the test makes, their logs checked (Tests/LegacyNetworkDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(legacy_master_standin Tests/LegacyMasterServerStandIn.cpp)
  target_compile_options(legacy_master_standin PRIVATE ${QORVA_WARNINGS})
  target_include_directories(legacy_master_standin PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  qorva_subsystem_closure(qorva_PeerKit standin_libs)
  target_link_libraries(legacy_master_standin PRIVATE ${standin_libs} ${standin_libs})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qorva_link_given_services [[legacy_master_standin]] ${standin_libs})")

  add_executable(legacynetworkgame_tests Tests/LegacyNetworkDemoTests.cpp)
  target_compile_options(legacynetworkgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(legacynetworkgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(legacynetworkgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_MASTER_STANDIN="$<TARGET_FILE:legacy_master_standin>")
  target_link_libraries(legacynetworkgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(legacynetworkgame_tests DemoGameFolder DemoGame legacy_master_standin)
  qorva_register_tests(legacynetworkgame_tests)
endif()
