# The audio Vorbis game's content (DemoAudioVorbis.h) and its end-to-end test: the demo written again
# with "--audio-vorbis-game" on an Ogg file oggenc makes, run by the real player on the kit's WAV writer.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoAudioVorbis.cpp)
target_link_libraries(DemoGame PRIVATE z)
if(QORVA_BUILD_TESTS)
  add_executable(demoaudiovorbis_tests Tests/DemoAudioVorbisTests.cpp)
  target_compile_options(demoaudiovorbis_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demoaudiovorbis_tests PRIVATE ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demoaudiovorbis_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(demoaudiovorbis_tests PRIVATE GTest::gtest_main)
  add_dependencies(demoaudiovorbis_tests DemoGameFolder DemoGame)
  qorva_register_tests(demoaudiovorbis_tests)
endif()
