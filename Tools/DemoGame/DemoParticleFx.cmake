# The particle effects test game ("--particle-fx-game": a firework and a spinning flipbook) and its
# end-to-end test: the real player's shot against the plain GL picture of the independent simulation.
if(QORVA_BUILD_TESTS)
  add_executable(particlefx_tests Tests/DemoParticleFxTests.cpp)
  target_compile_options(particlefx_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(particlefx_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(particlefx_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
                             QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}"
                             QORVA_PARTICLE_FX_PICTURE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/particle_fx_picture.py"
                             QORVA_PARTICLE_MODELS="${CMAKE_SOURCE_DIR}/Runtime/Particles/Tests/Data"
                             QORVA_PARTICLE_REFERENCE_RENDERER="$<TARGET_FILE:particle_reference_render>")
  target_link_libraries(particlefx_tests PRIVATE GTest::gtest_main PNG::PNG X11::X11)
  add_dependencies(particlefx_tests DemoGameFolder particle_reference_render)
  qorva_register_tests(particlefx_tests)
endif()
