# The transport test game's end-to-end test: the demo written again with "--qnet" and its small
# high-level layer compiled beside it, run as two real players (a server and a client) in a network
# namespace the test makes, with a Python relay server and a Python web-socket client beside them,
# their logs checked (Tests/QNetDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(qnetgame_tests Tests/QNetDemoTests.cpp)
  target_compile_options(qnetgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(qnetgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(qnetgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_MCS="${QORVA_MCS}"
                             QORVA_QNET_LAYER_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/QNet/NetworkIdentity.cs"
                             QORVA_QNET_BROWSER_CLIENT="${CMAKE_CURRENT_SOURCE_DIR}/Tests/QNet/browser_client.py"
                             QORVA_QNET_JITTER_LINK="${CMAKE_CURRENT_SOURCE_DIR}/Tests/QNet/jitter_link.py"
                             QORVA_QNET_RELAY="${CMAKE_SOURCE_DIR}/Runtime/QNet/Tests/Data/qnet_relay.py"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}")
  target_link_libraries(qnetgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(qnetgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(qnetgame_tests)
endif()
