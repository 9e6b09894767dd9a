# The Animator scripting test game's content (DemoAnimatorScript.h) and its end-to-end test: the demo
# written again with "--animator-script", run by the real player with "-animator-script"; its
# script's log against zlib's CRC-32 of the state names and the tool's clip data; and three runs with
# the stalk's hierarchy kept, optimised away, and optimised then rebuilt, whose pictures are one.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoAnimatorScript.cpp)
if(QORVA_BUILD_TESTS)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  add_executable(animatorscript_tests Tests/DemoAnimatorScriptTests.cpp)
  target_compile_options(animatorscript_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(animatorscript_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(animatorscript_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(animatorscript_tests PRIVATE GTest::gtest_main ZLIB::ZLIB PNG::PNG)
  add_dependencies(animatorscript_tests DemoGameFolder DemoGame)
  qorva_register_tests(animatorscript_tests)
endif()
