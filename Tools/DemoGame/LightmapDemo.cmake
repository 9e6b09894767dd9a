# The lightmap test game end to end (DemoLightmaps.h): the real player's shot of the plane lit by
# its baked lightmap against a plain GL program sampling the same lightmap, and its ambient probe
# against an independent numpy projection of its sky.
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(lightmap_reference_render Tests/LightmapReferenceRenderer.cpp)
  target_compile_options(lightmap_reference_render PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(lightmap_reference_render PRIVATE OpenGL::OpenGL OpenGL::EGL PNG::PNG)
  if(QORVA_SANITIZE)
    target_compile_options(lightmap_reference_render PRIVATE -fno-sanitize=all)
    target_link_options(lightmap_reference_render PRIVATE -fno-sanitize=all)
  endif()
  add_executable(lightmapgame_tests Tests/LightmapDemoTests.cpp)
  target_compile_options(lightmapgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(lightmapgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_LIGHTMAP_REFERENCE_RENDERER="$<TARGET_FILE:lightmap_reference_render>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_SKY_PROBE="${CMAKE_SOURCE_DIR}/Runtime/GI/Tests/Data/sky_probe.py")
  target_link_libraries(lightmapgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(lightmapgame_tests DemoGameFolder lightmap_reference_render)
  qorva_register_tests(lightmapgame_tests)
endif()
