# The screen and the cursor in the real player under a private Xvfb server: the demo with
# "-screen-probe" (DemoScreenProbe.cs), its cursor locked, confined and freed, the focus moved away
# and back, its window resized from another client and switched to a letterboxed full screen
# (DemoScreenTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(demoscreen_tests Tests/DemoScreenTests.cpp)
  target_compile_options(demoscreen_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoscreen_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoscreen_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  find_package(X11 REQUIRED)
  target_link_libraries(demoscreen_tests PRIVATE GTest::gtest_main X11::X11 X11::Xtst)
  add_dependencies(demoscreen_tests DemoGameFolder DemoGame)
  qorva_register_tests(demoscreen_tests)
endif()
