# The terrain test game's picture test: the demo written again with "--terrain", run headless by the
# real player; its shot must equal a plain GL program's drawing of the same grid.
if(QORVA_BUILD_TESTS)
  qorva_demo_gl_reference(terrain_reference_render Tests/TerrainReferenceRenderer.cpp)
  add_executable(terrainpicture_tests Tests/DemoTerrainPictureTests.cpp)
  target_compile_options(terrainpicture_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(terrainpicture_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(terrainpicture_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_TERRAIN_REFERENCE_RENDERER="$<TARGET_FILE:terrain_reference_render>"
                             QORVA_DETAIL_MESH_MODEL="${PROJECT_SOURCE_DIR}/Runtime/Terrain/Tests/Data/detail_mesh_model.py"
                             QORVA_TERRAIN_RAY_MODEL="${PROJECT_SOURCE_DIR}/Runtime/Terrain/TerrainPhysics/Tests/Data/terrain_collider_rays.py")
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  target_compile_definitions(terrainpicture_tests PRIVATE QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}")
  target_link_libraries(terrainpicture_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(terrainpicture_tests DemoGameFolder DemoGame terrain_reference_render)
  qorva_register_tests(terrainpicture_tests)
endif()
