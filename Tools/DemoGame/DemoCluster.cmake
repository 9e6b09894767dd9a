# The cluster test game's end-to-end test: the independent Python VRPN server, the demo written
# again with "--cluster <its address>", then two real players, a master and a slave, on loopback
# ports the kernel chose; their per-frame lines must agree, and the slave runs on once the master
# is killed (Tests/ClusterDemoTests.cpp).
if(QORVA_BUILD_TESTS)
  add_executable(clustergame_tests Tests/ClusterDemoTests.cpp)
  target_compile_options(clustergame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(clustergame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime
                             ${CMAKE_SOURCE_DIR}/Runtime/Cluster/Tests)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  target_compile_definitions(clustergame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_CLUSTER_TEST_DATA="${CMAKE_SOURCE_DIR}/Runtime/Cluster/Tests")
  target_link_libraries(clustergame_tests PRIVATE GTest::gtest_main)
  add_dependencies(clustergame_tests DemoGameFolder DemoGame)
  qorva_register_tests(clustergame_tests)
endif()
