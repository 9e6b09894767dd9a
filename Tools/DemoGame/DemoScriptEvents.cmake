# The script events test game (DemoScriptEvents.h) and its end-to-end tests: the demo written again
# with "--script-events-game" and run by the real player, headless (the scene events, component
# attributes and stack trace in its log) and in a window of a private Xvfb server (XTest moves and
# clicks the mouse over the script's box; its OnMouse* messages in the log).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoScriptEvents.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(scripteventsgame_tests Tests/DemoScriptEventsTests.cpp)
  target_compile_options(scripteventsgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(scripteventsgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(scripteventsgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  find_package(X11 REQUIRED)
  target_link_libraries(scripteventsgame_tests PRIVATE GTest::gtest_main X11::X11 X11::Xtst)
  add_dependencies(scripteventsgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(scripteventsgame_tests)
endif()
