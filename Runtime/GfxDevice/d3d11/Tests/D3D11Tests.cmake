# The Direct3D 11 device's tests: a program of their own, linked with the in-memory Direct3D 11 that
# the device loads at run time.
if(TARGET gfxdevice_tests)
  file(GLOB d3d11_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  qorva_subsystem_closure(qorva_GfxDevice d3d11Libs)
  qorva_add_tests(gfxdeviced3d11 SOURCES ${d3d11_tests} ${CMAKE_CURRENT_LIST_DIR}/../../Tests/TestMain.cpp
                  LIBS qorva_PlatformDirect3D11 qorva_PlatformDXGI qorva_ShaderAssembler ${d3d11Libs} ${d3d11Libs} z squish)
  target_compile_definitions(gfxdeviced3d11_tests PRIVATE QORVA_D3D11_BUILTIN_PROGRAMS="${QORVA_SHADER_MODEL_PROGRAMS}/d3d11"
                             QORVA_SHADER_MODEL_GOLDEN="${QORVA_SHADER_MODEL_GOLDEN}")
  add_dependencies(gfxdeviced3d11_tests qorva_shadermodel_programs)
endif()
