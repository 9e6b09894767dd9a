# The image-effect test game end to end (DemoImageEffects.h): the real player's shots of a camera
# with three script image effects against a plain GL program drawing the same frame.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoImageEffects.cpp)
if(QORVA_BUILD_TESTS)
  qorva_demo_gl_reference(image_effect_reference_render Tests/ImageEffectReferenceRenderer.cpp)
  qorva_demo_game_test(imageeffectgame_tests Tests/ImageEffectDemoTests.cpp)
  target_compile_definitions(imageeffectgame_tests PRIVATE QORVA_IMAGE_EFFECT_REFERENCE_RENDERER="$<TARGET_FILE:image_effect_reference_render>")
  add_dependencies(imageeffectgame_tests image_effect_reference_render)
endif()
