# The Direct3D 12 device's tests: a program of their own, on vkd3d and lavapipe ("d3d12.dll" of
# Platform/Direct3D12), with programs from the shader assembler and a plain GL program as the
# reference picture.
if(TARGET gfxdevice_tests AND TARGET qorva_PlatformDirect3D12)
  file(GLOB d3d12_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*Tests.cpp)
  qorva_subsystem_closure(qorva_GfxDevice d3d12Libs)
  qorva_add_tests(gfxdeviced3d12 SOURCES ${d3d12_tests} ${CMAKE_CURRENT_LIST_DIR}/../../Tests/TestMain.cpp
                  LIBS qorva_PlatformDirect3D12 qorva_PlatformDXGI qorva_ShaderAssembler ${d3d12Libs} ${d3d12Libs} z)
  file(GLOB lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  add_executable(d3d12_triangle_reference ${CMAKE_CURRENT_LIST_DIR}/D3D12TriangleReference.cpp)
  target_compile_options(d3d12_triangle_reference PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(d3d12_triangle_reference PRIVATE OpenGL::OpenGL OpenGL::EGL)
  add_executable(d3d12_picture_reference ${CMAKE_CURRENT_LIST_DIR}/D3D12PictureReference.cpp)
  target_compile_options(d3d12_picture_reference PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(d3d12_picture_reference PRIVATE OpenGL::OpenGL OpenGL::EGL)
  # The reference programs are the independent side of the comparisons: sanitizer builds leave them plain.
  if(QORVA_SANITIZE)
    foreach(reference d3d12_triangle_reference d3d12_picture_reference)
      target_compile_options(${reference} PRIVATE -fno-sanitize=all)
      target_link_options(${reference} PRIVATE -fno-sanitize=all)
    endforeach()
  endif()
  add_dependencies(gfxdeviced3d12_tests d3d12_triangle_reference d3d12_picture_reference qorva_shadermodel_programs)
  target_compile_definitions(gfxdeviced3d12_tests PRIVATE QORVA_LAVAPIPE_ICD="${lavapipe_icd}" QORVA_D3D12_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/Data"
                             QORVA_D3D12_SKINNING_PROGRAMS="${QORVA_SHADER_MODEL_PROGRAMS}/d3d12"
                             QORVA_SHADER_MODEL_GOLDEN="${QORVA_SHADER_MODEL_GOLDEN}"
                             QORVA_D3D12_BLIT_PROGRAMS="${CMAKE_CURRENT_LIST_DIR}/../BlitPrograms"
                             QORVA_D3D12_TRIANGLE_REFERENCE="$<TARGET_FILE:d3d12_triangle_reference>"
                             QORVA_D3D12_PICTURE_REFERENCE="$<TARGET_FILE:d3d12_picture_reference>")
  set_source_files_properties(${d3d12_tests} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(QORVA_SANITIZE)
    set_source_files_properties(${d3d12_tests} PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
  endif()
endif()
