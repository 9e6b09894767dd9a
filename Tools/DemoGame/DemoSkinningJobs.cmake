# The demo's CPU-skinning variant end to end (DemoSkinningJobs.h): the real player's shot with the
# strip skinned by the processor's geometry jobs against the plain GL program's picture of the demo.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoSkinningJobs.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demoskinningjobs_tests Tests/DemoSkinningJobsTests.cpp)
  target_compile_options(demoskinningjobs_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoskinningjobs_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoskinningjobs_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}"
                             QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_link_libraries(demoskinningjobs_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(demoskinningjobs_tests DemoGameFolder DemoSceneDescription demo_reference_render)
  qorva_register_tests(demoskinningjobs_tests)
endif()
