# The movie game's content (DemoMovie.h) and its end-to-end test: a movie made by the tests' Ogg
# writer (libtheoraenc, libvorbisenc), the demo written again with "--movie-game", run by the real
# player with a screen shot and the kit's WAV writer.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoMovie.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demomovie_tests Tests/DemoMovieTests.cpp ${CMAKE_SOURCE_DIR}/Runtime/Audio/Tests/OggMovieWriter.cpp)
  target_compile_options(demomovie_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demomovie_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(demomovie_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DEMO_MOVIE_ENCODERS REQUIRED IMPORTED_TARGET theoraenc vorbisenc vorbis ogg)
  target_link_libraries(demomovie_tests PRIVATE GTest::gtest_main PNG::PNG PkgConfig::DEMO_MOVIE_ENCODERS)
  add_dependencies(demomovie_tests DemoGameFolder DemoGame)
  qorva_register_tests(demomovie_tests)
endif()
