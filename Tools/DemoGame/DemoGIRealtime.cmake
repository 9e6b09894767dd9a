# The real-time GI test game end to end (DemoGIRealtime.h): the real player's shots of the wall lit
# by the solver's indirect light, before and after the light is recoloured, against an independent
# numpy model of the game's GI data (Tests/Data/DemoGIRealtimeReference.py).
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(gigame_tests Tests/DemoGIRealtimeTests.cpp)
  target_compile_options(gigame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(gigame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_GI_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/Data/DemoGIRealtimeReference.py")
  target_link_libraries(gigame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(gigame_tests DemoGameFolder)
  qorva_register_tests(gigame_tests)
endif()
