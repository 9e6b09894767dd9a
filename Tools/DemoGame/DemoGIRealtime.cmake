# The real-time GI test game end to end (DemoGIRealtime.h): the real player's shots of the wall lit
# by the solver's indirect light, before and after the light is recoloured, against an independent
# numpy model of the game's GI data (Tests/Data/DemoGIRealtimeReference.py) whose atlas a plain GL
# program draws (Tests/GIRealtimeReferenceRenderer.cpp).
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  qorva_demo_gl_reference(gi_reference_render Tests/GIRealtimeReferenceRenderer.cpp)
  qorva_demo_game_test(gigame_tests Tests/DemoGIRealtimeTests.cpp)
  target_compile_definitions(gigame_tests PRIVATE QORVA_GI_REFERENCE_RENDERER="$<TARGET_FILE:gi_reference_render>" QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_GI_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/Data/DemoGIRealtimeReference.py")
  add_dependencies(gigame_tests gi_reference_render)
endif()
