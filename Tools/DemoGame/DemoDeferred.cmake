# The deferred test game end to end (DemoDeferred.h): the real player's shot of a camera on the
# deferred shading path against a plain GL program drawing the same frame.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoDeferred.cpp)
if(QORVA_BUILD_TESTS)
  qorva_demo_gl_reference(deferred_reference_render Tests/DeferredReferenceRenderer.cpp)
  add_executable(deferredgame_tests Tests/DeferredDemoTests.cpp)
  target_compile_options(deferredgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(deferredgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEFERRED_REFERENCE_RENDERER="$<TARGET_FILE:deferred_reference_render>"
                             QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}"
                             QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_include_directories(deferredgame_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(deferredgame_tests PRIVATE GTest::gtest_main PNG::PNG X11::X11)
  add_dependencies(deferredgame_tests DemoGameFolder deferred_reference_render DemoSceneDescription demo_reference_render)
  qorva_register_tests(deferredgame_tests)
endif()
