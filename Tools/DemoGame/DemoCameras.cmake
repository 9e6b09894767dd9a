# The camera test game end to end (DemoCameras.h): the real player's shots of a billboard, a
# thermal camera's replacement picture on a quad, a spot-lit quad tinted by the light's command
# buffer and the camera events, against a plain GL program
# drawing the same frames.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCameras.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(camera_reference_render Tests/CameraReferenceRenderer.cpp)
  target_compile_options(camera_reference_render PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(camera_reference_render PRIVATE OpenGL::OpenGL OpenGL::EGL PNG::PNG)
  if(QORVA_SANITIZE)
    target_compile_options(camera_reference_render PRIVATE -fno-sanitize=all)
    target_link_options(camera_reference_render PRIVATE -fno-sanitize=all)
  endif()
  add_executable(cameragame_tests Tests/CameraDemoTests.cpp)
  target_compile_options(cameragame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(cameragame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_CAMERA_REFERENCE_RENDERER="$<TARGET_FILE:camera_reference_render>")
  target_link_libraries(cameragame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(cameragame_tests DemoGameFolder camera_reference_render)
  qorva_register_tests(cameragame_tests)
endif()
