# The physics motion test game (DemoPhysicsMotion.h) and its end-to-end test: the demo written again
# with "--physics-motion-game", run headless by the real player; its script's log of kinematic
# moves, fast balls at thin walls, swing cones and spun limbs checked against formulas
# (Tests/DemoPhysicsMotionTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoPhysicsMotion.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(physicsmotiongame_tests Tests/DemoPhysicsMotionTests.cpp)
  target_compile_options(physicsmotiongame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(physicsmotiongame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(physicsmotiongame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(physicsmotiongame_tests PRIVATE GTest::gtest_main)
  add_dependencies(physicsmotiongame_tests DemoGameFolder DemoGame)
  qorva_register_tests(physicsmotiongame_tests)
endif()
