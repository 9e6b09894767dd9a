# The demo's Direct3D 9 programs: every shader the tool writes gains its "d3d9 " sub-programs, made
# by the shader assembler (DemoD3D9.h).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoD3D9.cpp)
target_link_libraries(DemoGame PRIVATE qorva_ShaderAssembler)
# The demo on the Direct3D 9 device: the real player with "-force-d3d9" over the in-memory Direct3D 9
# (headless), its log, trace and screen shot, with and without a scripted device loss.
if(QORVA_BUILD_TESTS)
  add_executable(demod3d9_tests Tests/DemoD3D9Tests.cpp)
  target_compile_options(demod3d9_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(demod3d9_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(demod3d9_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_link_libraries(demod3d9_tests PRIVATE GTest::gtest PNG::PNG)
  # The GL draw counter the GL run preloads (outside the engine, so never sanitized).
  add_library(gldrawcounter SHARED Tests/GLDrawCounter.c)
  target_link_libraries(gldrawcounter PRIVATE dl)
  if(QORVA_SANITIZE)
    target_compile_options(gldrawcounter PRIVATE -fno-sanitize=all)
    target_link_options(gldrawcounter PRIVATE -fno-sanitize=all)
  endif()
  target_compile_definitions(demod3d9_tests PRIVATE QORVA_GL_DRAW_COUNTER="$<TARGET_FILE:gldrawcounter>")
  add_dependencies(demod3d9_tests DemoGameFolder DemoGame gldrawcounter)
  qorva_register_tests(demod3d9_tests)
endif()
