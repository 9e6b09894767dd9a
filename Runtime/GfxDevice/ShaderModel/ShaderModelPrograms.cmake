# The Shader Model 4/5 devices' built-in programs, made at build time: make_programs.py writes both
# devices' skinning texts from the one source (skinning_programs.py), assembles every text of each
# device and writes its program table (a header of byte arrays) into the build tree. The assembler
# is the project's, linked here with the foundation alone, so the device library it feeds is not
# among what it needs.
# QORVA_SHADER_MODEL_PROGRAMS: the folder of the texts (d3d11/, d3d12/) and the tables.
find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
# QORVA_SHADER_MODEL_GOLDEN: the size and MD5 of each program as the devices had it before this was made
# from one source (record_program_golden.py), which their tests check.
set(QORVA_SHADER_MODEL_PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/ShaderModel CACHE INTERNAL "")
set(QORVA_SHADER_MODEL_GOLDEN ${CMAKE_CURRENT_LIST_DIR}/program_golden.txt CACHE INTERNAL "")

add_executable(qorva_shadermodel_assembler ${CMAKE_SOURCE_DIR}/Tools/ShaderAssembler/main.cpp)
target_compile_options(qorva_shadermodel_assembler PRIVATE ${QORVA_WARNINGS})
qorva_subsystem_closure(qorva_Foundation shaderModelLibs)
target_link_libraries(qorva_shadermodel_assembler PRIVATE qorva_ShaderAssembler ${shaderModelLibs} ${shaderModelLibs})

set(shaderModelOutputs ${QORVA_SHADER_MODEL_PROGRAMS}/D3D11BuiltinProgramTable.h ${QORVA_SHADER_MODEL_PROGRAMS}/D3D12SkinningProgramTable.h)
file(GLOB d3d11Texts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../d3d11/BuiltinPrograms/*.asm)
add_custom_command(OUTPUT ${shaderModelOutputs}
  COMMAND ${QORVA_DEBIAN_PYTHON3} -B ${CMAKE_CURRENT_LIST_DIR}/make_programs.py $<TARGET_FILE:qorva_shadermodel_assembler>
          ${QORVA_SHADER_MODEL_PROGRAMS} ${CMAKE_CURRENT_LIST_DIR}/../d3d11/BuiltinPrograms
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_programs.py ${CMAKE_CURRENT_LIST_DIR}/skinning_programs.py
          ${CMAKE_CURRENT_LIST_DIR}/program_arrays.py ${d3d11Texts} qorva_shadermodel_assembler
  COMMENT "Making the Shader Model 4/5 built-in programs"
  VERBATIM)
add_custom_target(qorva_shadermodel_programs DEPENDS ${shaderModelOutputs})
target_sources(qorva_GfxDevice PRIVATE ${shaderModelOutputs})
target_include_directories(qorva_GfxDevice PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(qorva_GfxDevice qorva_shadermodel_programs)
