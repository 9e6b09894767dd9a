# The solid-clear variant the picture case writes with "--solid-clear".
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D11.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D11Compute.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D11Shaders.cpp)
# The demo on the Direct3D 11 device: the real player with "-force-d3d11" over the in-memory Direct3D 11,
# headless (trace and log) and under a private Xvfb server (the window's picture).
if(QORVA_BUILD_TESTS)
  add_executable(demod3d11_tests Tests/DemoD3D11Tests.cpp)
  target_compile_options(demod3d11_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(demod3d11_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_DEMO_SCENE_DESCRIPTION="${DEMO_SCENE_DESCRIPTION}")
  target_include_directories(demod3d11_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_CURRENT_SOURCE_DIR})
  find_package(X11 REQUIRED)
  find_package(PNG REQUIRED)
  target_link_libraries(demod3d11_tests PRIVATE GTest::gtest_main X11::X11 PNG::PNG)
  add_dependencies(demod3d11_tests DemoGameFolder DemoGame DemoSceneDescription)
  qorva_register_tests(demod3d11_tests)
endif()
# The compute game's kernel text (D3D11Programs, where the assembler's tests run it through vkd3d) as
# a string the tool compiles in.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/D3D11Programs/compute_kernel.asm demo_d3d11_kernel)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/DemoD3D11KernelText.h
     CONTENT "#pragma once\nconst char* const kDemoD3D11ComputeKernelText = R\"qorva(@demo_d3d11_kernel@)qorva\";\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/D3D11Programs/compute_kernel.asm)
target_include_directories(DemoGame PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
# The demo's Direct3D 11 programs are assembled when the tool writes the game.
target_link_libraries(DemoGame PRIVATE qorva_ShaderAssembler)
