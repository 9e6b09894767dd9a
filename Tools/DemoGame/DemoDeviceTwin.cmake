# The device-twin test game ("--device-twin-game"): its tool content, and the end-to-end test that
# runs the real player on it on the GL device and on Direct3D 12 (vkd3d over lavapipe) and compares
# what the two show.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoDeviceTwin.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(demodevicetwin_tests Tests/DemoDeviceTwinTests.cpp)
  target_compile_options(demodevicetwin_tests PRIVATE ${QORVA_WARNINGS})
  file(GLOB demo_twin_lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  target_compile_definitions(demodevicetwin_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_LAVAPIPE_ICD="${demo_twin_lavapipe_icd}")
  target_include_directories(demodevicetwin_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(demodevicetwin_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(demodevicetwin_tests DemoGameFolder DemoGame)
  qorva_register_tests(demodevicetwin_tests)
endif()
