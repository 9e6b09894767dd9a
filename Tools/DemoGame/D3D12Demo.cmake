# The demo's Direct3D 12 game: its shaders keep their "d3d11 " sub-programs and lose the GLSL ones.
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D12.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D12Compute.cpp)
# The demo with "-force-d3d12": the real player on vkd3d and lavapipe (the Direct3D 12 device), and its
# fall-back to the GL device without a Vulkan device.
if(QORVA_BUILD_TESTS)
  add_executable(demod3d12_tests Tests/DemoD3D12Tests.cpp)
  target_compile_options(demod3d12_tests PRIVATE ${QORVA_WARNINGS})
  file(GLOB demo_lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  target_compile_definitions(demod3d12_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_LAVAPIPE_ICD="${demo_lavapipe_icd}"
    QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>" QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}"
    QORVA_DEMO_REFERENCE_RENDERER="$<TARGET_FILE:demo_reference_render>")
  target_include_directories(demod3d12_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_CURRENT_SOURCE_DIR})
  find_package(X11 REQUIRED)
  target_link_libraries(demod3d12_tests PRIVATE GTest::gtest_main PNG::PNG X11::X11 X11::Xrandr)
  add_dependencies(demod3d12_tests DemoGameFolder DemoGame DemoSceneDescription demo_reference_render)
  qorva_register_tests(demod3d12_tests)
endif()
