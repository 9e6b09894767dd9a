# The 2D physics test game's end-to-end test: the demo written again with "--physics2d" (a box
# falling through a trigger onto an edge), run headless by the real player; its probe's log must
# equal what the reference program (the same world on Box2D directly) prints; the query script's
# lines equal what the query reference program asks Box2D.
if(QORVA_BUILD_TESTS)
  # box2d::box2d: the engine's own Box2D build (Runtime/Physics2D/Box2D/Library), so the references
  # run the library the player runs.
  add_executable(physics2d_reference Tests/Physics2DReference.cpp)
  target_compile_options(physics2d_reference PRIVATE ${QORVA_WARNINGS})
  target_include_directories(physics2d_reference PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(physics2d_reference PRIVATE box2d::box2d)
  # The query row's and the parts' answers from Box2D directly (DemoQueries2DScene.h, DemoQueries2DPartsScene.h).
  add_executable(queries2d_reference Tests/Queries2DReference.cpp Tests/Queries2DPartsReference.cpp)
  target_compile_options(queries2d_reference PRIVATE ${QORVA_WARNINGS})
  target_include_directories(queries2d_reference PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(queries2d_reference PRIVATE box2d::box2d)
  add_executable(physics2dgame_tests Tests/Physics2DDemoTests.cpp)
  target_compile_options(physics2dgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(physics2dgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(physics2dgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PHYSICS2D_REFERENCE="$<TARGET_FILE:physics2d_reference>"
                             QORVA_QUERIES2D_REFERENCE="$<TARGET_FILE:queries2d_reference>")
  target_link_libraries(physics2dgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(physics2dgame_tests DemoGameFolder DemoGame physics2d_reference queries2d_reference)
  qorva_register_tests(physics2dgame_tests)
endif()
