# The player and the X server it runs under, end to end (Tests/DemoDisplayConnectionTests.cpp): the
# device-twin and preferences test games run by the real player on each device with DISPLAY naming
# a private Xvfb server that audits its clients; batch mode never connects, and a windowed game whose
# server ends quits as at a window close.
if(QORVA_BUILD_TESTS)
  add_executable(displayconnection_tests Tests/DemoDisplayConnectionTests.cpp)
  target_compile_options(displayconnection_tests PRIVATE ${QORVA_WARNINGS})
  file(GLOB display_connection_lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  target_compile_definitions(displayconnection_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_LAVAPIPE_ICD="${display_connection_lavapipe_icd}")
  target_include_directories(displayconnection_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  find_package(X11 REQUIRED)
  target_link_libraries(displayconnection_tests PRIVATE GTest::gtest_main PNG::PNG X11::X11)
  add_dependencies(displayconnection_tests DemoGameFolder DemoGame)
  qorva_register_tests(displayconnection_tests)
endif()
