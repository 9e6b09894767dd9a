# The image-effect test game end to end (DemoImageEffects.h): the real player's shots of a camera
# with three script image effects against a plain GL program drawing the same frame.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoImageEffects.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(image_effect_reference_render Tests/ImageEffectReferenceRenderer.cpp)
  target_compile_options(image_effect_reference_render PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(image_effect_reference_render PRIVATE OpenGL::OpenGL OpenGL::EGL PNG::PNG)
  if(QORVA_SANITIZE)
    target_compile_options(image_effect_reference_render PRIVATE -fno-sanitize=all)
    target_link_options(image_effect_reference_render PRIVATE -fno-sanitize=all)
  endif()
  add_executable(imageeffectgame_tests Tests/ImageEffectDemoTests.cpp)
  target_compile_options(imageeffectgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(imageeffectgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_IMAGE_EFFECT_REFERENCE_RENDERER="$<TARGET_FILE:image_effect_reference_render>")
  target_link_libraries(imageeffectgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(imageeffectgame_tests DemoGameFolder image_effect_reference_render)
  qorva_register_tests(imageeffectgame_tests)
endif()
