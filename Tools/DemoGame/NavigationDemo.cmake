# The navigation content end to end: the demo's scene and area table pass the independent reader
# and load without a navigation message; the navigation test game (the demo written again with
# "--navigation") run headless by the real player logs each load failure of its scenes once, and its
# walking agents follow the paths an independent Python funnel computes; one climbs an OffMeshLink
# to a raised platform and one keeps clear of a moving NavMeshObstacle; a script's NavMesh queries
# on the scene's mesh equal an independent model's answers, and a standing carving box makes an agent
# walk round it (checked with shapely) until it is disabled.
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(navigationgame_tests Tests/NavigationDemoTests.cpp)
  target_compile_options(navigationgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(navigationgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEMO_READER="${CMAKE_CURRENT_SOURCE_DIR}/Tests/read_serialized_file.py"
                             QORVA_NAVIGATION_FUNNEL="${CMAKE_CURRENT_SOURCE_DIR}/Tests/navigation_funnel.py"
                             QORVA_NAVIGATION_QUERIES="${CMAKE_CURRENT_SOURCE_DIR}/Tests/navigation_queries.py"
                             QORVA_NAVIGATION_CARVING="${CMAKE_CURRENT_SOURCE_DIR}/Tests/navigation_carving.py"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}")
  target_link_libraries(navigationgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(navigationgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(navigationgame_tests)
endif()
