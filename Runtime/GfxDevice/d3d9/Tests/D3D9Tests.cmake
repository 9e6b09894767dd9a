# The Direct3D 9 device's tests: a program of their own, linked with the in-memory Direct3D 9 that the
# device loads at run time.
if(TARGET gfxdevice_tests)
  file(GLOB d3d9_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  qorva_subsystem_closure(qorva_GfxDevice d3d9Libs)
  qorva_add_tests(gfxdeviced3d9 SOURCES ${d3d9_tests} ${CMAKE_CURRENT_LIST_DIR}/../../Tests/TestMain.cpp
                  LIBS qorva_PlatformDirect3D9 qorva_PlatformDXGI ${d3d9Libs} ${d3d9Libs} z dl)
  # The native plug-in of the device tests hears of the reset events.
  add_dependencies(gfxdeviced3d9_tests gfxdevice_test_plugin)
  target_compile_definitions(gfxdeviced3d9_tests PRIVATE GFXDEVICE_TEST_PLUGIN="$<TARGET_FILE:gfxdevice_test_plugin>")
endif()
