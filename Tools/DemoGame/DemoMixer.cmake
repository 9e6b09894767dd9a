# The audio mixer game's content (DemoMixer.h) and its end-to-end test: the demo written again with
# "--audio-mixer-game", run by the real player on the kit's WAV writer; its output against sox.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoMixer.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demomixer_tests Tests/DemoMixerTests.cpp)
  target_compile_options(demomixer_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demomixer_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demomixer_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(demomixer_tests PRIVATE GTest::gtest_main)
  add_dependencies(demomixer_tests DemoGameFolder DemoGame)
  qorva_register_tests(demomixer_tests)
endif()
