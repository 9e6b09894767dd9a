# The VR test game end to end (DemoVR.h): the real player renders the demo scene for the "split"
# device, each eye into its eye texture shown side by side, against the plain GL program's picture
# of each eye; with "-vrmode None" it renders mono.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoVR.cpp)
if(QORVA_BUILD_TESTS)
  add_executable(vrgame_tests Tests/DemoVRTests.cpp)
  target_compile_options(vrgame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(vrgame_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(vrgame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}"
                             QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_link_libraries(vrgame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(vrgame_tests DemoGameFolder DemoGame DemoSceneDescription demo_reference_render qorvafakeovr_full qorvafakeovr_nooverlay
                   qorvafakeopenvr_full)
  # The runtime plug-in of the VR tests ("OVRPlugin"), signed in the test with openssl, with and
  # without its overlay entry.
  find_program(QORVA_OPENSSL openssl REQUIRED)
  target_compile_definitions(vrgame_tests PRIVATE QORVA_FAKE_OVR_PLUGIN="$<TARGET_FILE:qorvafakeovr_full>"
                             QORVA_FAKE_OVR_PLUGIN_NO_OVERLAY="$<TARGET_FILE:qorvafakeovr_nooverlay>" QORVA_OPENSSL="${QORVA_OPENSSL}")
  # The OpenVR client library of the tests ("openvr_api"), for the run on the in-memory Direct3D 11.
  target_compile_definitions(vrgame_tests PRIVATE QORVA_FAKE_OPENVR="$<TARGET_FILE:qorvafakeopenvr_full>")
  # Lavapipe, the only Vulkan device of the run on the Direct3D 12 device.
  file(GLOB vrgame_lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  target_compile_definitions(vrgame_tests PRIVATE QORVA_LAVAPIPE_ICD="${vrgame_lavapipe_icd}")
  qorva_register_tests(vrgame_tests)
endif()
