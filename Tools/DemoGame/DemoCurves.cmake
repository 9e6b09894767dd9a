# The curve fields test game (DemoCurves.h) and its end-to-end test: the demo written again with
# "--curves-game" and run by the real player; every curve the script logs, read by the binary and
# the tolerant readers and through ZadiZuzerez, against the stored keys evaluated by the test's own
# cubic Hermite code (Tests/DemoCurvesTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCurves.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(curvesgame_tests Tests/DemoCurvesTests.cpp)
  target_compile_options(curvesgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(curvesgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(curvesgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(curvesgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(curvesgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(curvesgame_tests)
endif()
