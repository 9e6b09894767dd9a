# The speech test game's end-to-end test: the demo written again with "--speech-game", run headless
# by the real player with its microphone (SDL2's capture from a file) hearing sentences Debian's
# flite speaks at test time; its log shows the keywords, the grammar's values and the dictation
# (Tests/DemoSpeechTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoSpeech.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(speechgame_tests Tests/DemoSpeechTests.cpp)
  target_compile_options(speechgame_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(speechgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(speechgame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_SOURCE_DIR})
  target_link_libraries(speechgame_tests PRIVATE GTest::gtest_main)
  add_dependencies(speechgame_tests DemoGameFolder DemoGame)
  qorva_register_tests(speechgame_tests)
endif()
