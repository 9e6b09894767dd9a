# The cloth cape test game (DemoClothCape.h) and its end-to-end test: the demo written again with
# "--cloth-cape-game", run headless by the real player; its script's log of the capes' particles
# checked against the capsules' axes (Tests/DemoClothCapeTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoClothCape.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(clothcapegame_tests Tests/DemoClothCapeTests.cpp)
  target_compile_options(clothcapegame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(clothcapegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(clothcapegame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(clothcapegame_tests PRIVATE GTest::gtest_main)
  add_dependencies(clothcapegame_tests DemoGameFolder DemoGame)
  qorva_register_tests(clothcapegame_tests)
endif()
