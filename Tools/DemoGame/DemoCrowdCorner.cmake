# The crowd corner test game (DemoCrowdCorner.h) and its end-to-end test: the demo written again
# with "--crowd-corner-game", run in batch mode by the real player on its fixed clock; from the
# positions it logs, every pair of its 252 agents is measured in every frame: no two stand on one
# point for more than a few frames, none comes closer than a fifth of the two radii after the first
# second, and the blocks get through the corner (Tests/DemoCrowdCornerTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCrowdCorner.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(crowdcornergame_tests Tests/DemoCrowdCornerTests.cpp)
  target_compile_options(crowdcornergame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(crowdcornergame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(crowdcornergame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(crowdcornergame_tests PRIVATE GTest::gtest_main)
  add_dependencies(crowdcornergame_tests DemoGameFolder DemoGame)
  qorva_register_tests(crowdcornergame_tests)
endif()
