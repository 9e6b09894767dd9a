# The audio script, rhythm and generator games' content (DemoAudioScript.h) and their end-to-end
# tests: the demo written again with "--audio-script-game", "--audio-rhythm-game" or
# "--audio-generator-game", run by the real player on the kit's WAV writer; its script's log and the
# WAV's samples.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoAudioScript.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demoaudioscript_tests Tests/DemoAudioScriptTests.cpp Tests/DemoAudioRhythmTests.cpp Tests/DemoAudioGeneratorTests.cpp)
  target_compile_options(demoaudioscript_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoaudioscript_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoaudioscript_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(demoaudioscript_tests PRIVATE GTest::gtest_main)
  add_dependencies(demoaudioscript_tests DemoGameFolder DemoGame)
  qorva_register_tests(demoaudioscript_tests)
endif()
