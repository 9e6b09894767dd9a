# The procedural test game ("--procedural"): its tool content, and the end-to-end test that runs the
# real player on it headless and compares its screen shot with the numpy model of the kit's graph.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoProcedural.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoProceduralPackage.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demoprocedural_tests Tests/DemoProceduralTests.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoProceduralPackage.cpp
    ${CMAKE_SOURCE_DIR}/Platform/ProceduralTextureKit/ProceduralPackageFormat.cpp)
  target_compile_options(demoprocedural_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoprocedural_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  target_compile_definitions(demoprocedural_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_KIT_MODEL="${CMAKE_SOURCE_DIR}/Platform/ProceduralTextureKit/Tests/kit_model.py"
    QORVA_CACHE_READER="${CMAKE_SOURCE_DIR}/Runtime/Procedural/Tests/Data/cache_file.py")
  target_link_libraries(demoprocedural_tests PRIVATE GTest::gtest_main PNG::PNG squish)
  add_dependencies(demoprocedural_tests DemoGameFolder DemoGame)
  qorva_register_tests(demoprocedural_tests)
endif()
