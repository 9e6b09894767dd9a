# The web test game's end-to-end test: the demo written again with "--web-game", run headless by the
# real player against the web tests' recording server on a kernel-chosen loopback port; the player's
# log must show the GET and the form POST that the server recorded.
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(webgame_tests Tests/WebDemoTests.cpp)
  target_compile_options(webgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(webgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_WEB_TEST_SERVER="${CMAKE_SOURCE_DIR}/Runtime/Web/Tests/recording_server.py"
                             QORVA_WEB_CASES_SERVER="${CMAKE_SOURCE_DIR}/Runtime/Web/Tests/web_cases_server.py")
  target_include_directories(webgame_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(webgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(webgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(webgame_tests)
endif()
