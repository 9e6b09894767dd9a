# The canvas test game's end-to-end test: the demo written again with "--canvas-game", run headless by
# the real player; its screen shot against the generated texture and its blend computed by the test,
# and the label against glyphs rendered by a plain FreeType program.
if(QORVA_BUILD_TESTS)
  add_executable(democanvas_tests Tests/DemoCanvasPictureTests.cpp)
  target_compile_options(democanvas_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(democanvas_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(democanvas_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_BUILTIN_FONT_FILE="/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")
  find_package(Freetype REQUIRED)
  target_link_libraries(democanvas_tests PRIVATE GTest::gtest_main PNG::PNG Freetype::Freetype)
  add_dependencies(democanvas_tests DemoGameFolder DemoGame)
  qorva_register_tests(democanvas_tests)
endif()
