# The camera test game end to end (DemoCameras.h): the real player's shots of a billboard, a
# thermal camera's replacement picture on a quad, a spot-lit quad tinted by the light's command
# buffer and the camera events, against a plain GL program
# drawing the same frames.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCameras.cpp)
if(QORVA_BUILD_TESTS)
  qorva_demo_gl_reference(camera_reference_render Tests/CameraReferenceRenderer.cpp)
  qorva_demo_game_test(cameragame_tests Tests/CameraDemoTests.cpp)
  target_compile_definitions(cameragame_tests PRIVATE QORVA_CAMERA_REFERENCE_RENDERER="$<TARGET_FILE:camera_reference_render>")
  add_dependencies(cameragame_tests camera_reference_render)
endif()
