# The immediate-mode GUI test game's end-to-end test: the demo written again with "--gui-game", run
# headless by the real player; its screen shot against glyphs rendered by a plain FreeType program
# and the nine-slice composition of the button's texture; and in a window of a private Xvfb server, an
# XTest click on the button; and the demo's keyboard probe typed on four layouts (DemoKeyboardTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(demogui_tests Tests/DemoGUIPictureTests.cpp Tests/DemoKeyboardTests.cpp)
  target_compile_options(demogui_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demogui_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demogui_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_BUILTIN_FONT_FILE="/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")
  find_package(Freetype REQUIRED)
  find_package(X11 REQUIRED)
  target_link_libraries(demogui_tests PRIVATE GTest::gtest_main PNG::PNG Freetype::Freetype X11::X11 X11::Xtst)
  add_dependencies(demogui_tests DemoGameFolder DemoGame)
  qorva_register_tests(demogui_tests)
endif()
