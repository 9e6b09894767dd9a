# The connected-services test game's end-to-end test: the demo written again with
# "--services-game <base URL>", run four times headless by the real player against the stand-in
# service (Tests/services_stand_in.py) on a kernel-chosen loopback port.
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(servicesgame_tests Tests/ServicesDemoTests.cpp)
  target_compile_options(servicesgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(servicesgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_SERVICES_STAND_IN="${CMAKE_CURRENT_SOURCE_DIR}/Tests/services_stand_in.py")
  target_include_directories(servicesgame_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(servicesgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(servicesgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(servicesgame_tests)
endif()
# The crash-reporting test game: "--crash-game <base URL>", run twice headless and interactive
# against the same stand-in service.
if(QORVA_BUILD_TESTS)
  add_executable(crashgame_tests Tests/CrashReportsDemoTests.cpp)
  target_compile_options(crashgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(crashgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_SERVICES_STAND_IN="${CMAKE_CURRENT_SOURCE_DIR}/Tests/services_stand_in.py")
  target_include_directories(crashgame_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(crashgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(crashgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(crashgame_tests)
endif()
