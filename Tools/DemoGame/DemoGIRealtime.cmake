# The real-time GI test game end to end (DemoGIRealtime.h): the real player's shots of the wall lit
# by the solver's indirect light, before and after the light is recoloured, against an independent
# numpy model of the game's GI data (Tests/Data/DemoGIRealtimeReference.py) whose atlas a plain GL
# program draws (Tests/GIRealtimeReferenceRenderer.cpp).
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(gi_reference_render Tests/GIRealtimeReferenceRenderer.cpp)
  target_compile_options(gi_reference_render PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(gi_reference_render PRIVATE OpenGL::OpenGL OpenGL::EGL PNG::PNG)
  if(QORVA_SANITIZE)
    target_compile_options(gi_reference_render PRIVATE -fno-sanitize=all)
    target_link_options(gi_reference_render PRIVATE -fno-sanitize=all)
  endif()
  add_executable(gigame_tests Tests/DemoGIRealtimeTests.cpp)
  target_compile_options(gigame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(gigame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_GI_REFERENCE_RENDERER="$<TARGET_FILE:gi_reference_render>" QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_GI_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/Data/DemoGIRealtimeReference.py")
  target_link_libraries(gigame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(gigame_tests DemoGameFolder gi_reference_render)
  qorva_register_tests(gigame_tests)
endif()
