# The bundle test game (DemoBundles.h) and its end-to-end test: the demo written again with
# "--bundle-game", run headless by the real player once per bundle form with one home folder, so
# that later runs find the disk cache the first ones filled.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoBundles.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(bundlegame_tests Tests/BundleDemoTests.cpp)
  target_compile_options(bundlegame_tests PRIVATE ${QORVA_WARNINGS})
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  # The streamed LZMA form is packed by the independent Python packer of the bundle tests.
  target_compile_definitions(bundlegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_BUNDLE_PACKER="${CMAKE_SOURCE_DIR}/Runtime/AssetBundles/Tests/Data/pack_bundle.py"
                             QORVA_CHECKER_WRITER="${CMAKE_SOURCE_DIR}/Runtime/AssetBundles/Tests/Data/write_checker_bundle.py"
                             QORVA_DEMO_READER="${CMAKE_CURRENT_SOURCE_DIR}/Tests/read_serialized_file.py")
  target_include_directories(bundlegame_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(bundlegame_tests PRIVATE GTest::gtest_main)
  add_dependencies(bundlegame_tests DemoGameFolder DemoGame)
  qorva_register_tests(bundlegame_tests)
endif()
