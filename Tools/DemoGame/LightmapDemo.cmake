# The lightmap test game end to end (DemoLightmaps.h): the real player's shot of the plane lit by
# its baked lightmap against a plain GL program sampling the same lightmap, and its ambient probe
# against an independent numpy projection of its sky.
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  qorva_demo_gl_reference(lightmap_reference_render Tests/LightmapReferenceRenderer.cpp)
  qorva_demo_game_test(lightmapgame_tests Tests/LightmapDemoTests.cpp)
  target_compile_definitions(lightmapgame_tests PRIVATE QORVA_LIGHTMAP_REFERENCE_RENDERER="$<TARGET_FILE:lightmap_reference_render>" QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_SKY_PROBE="${CMAKE_SOURCE_DIR}/Runtime/GI/Tests/Data/sky_probe.py")
  add_dependencies(lightmapgame_tests lightmap_reference_render)
endif()
