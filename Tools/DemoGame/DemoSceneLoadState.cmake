# The scene-load state test game (DemoSceneLoadState.h) and its end-to-end test: the game and its
# fresh start written by the tool and run by the real player; the second scene's log after the load
# equals the fresh start's (Tests/DemoSceneLoadStateTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoSceneLoadState.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(sceneloadstategame_tests Tests/DemoSceneLoadStateTests.cpp)
  target_compile_options(sceneloadstategame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(sceneloadstategame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(sceneloadstategame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(sceneloadstategame_tests PRIVATE GTest::gtest_main)
  add_dependencies(sceneloadstategame_tests DemoGameFolder DemoGame)
  qorva_register_tests(sceneloadstategame_tests)
endif()
