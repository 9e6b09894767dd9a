# The legacy particle test game ("--legacy-particle-game"): its tool content, and the end-to-end
# test that runs the real player on it headless and compares its screen shot with the independent
# model's quads drawn by a plain GL program (Tests/DemoLegacyParticleReference.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoLegacyParticles.cpp)
if(QORVA_BUILD_TESTS)
  find_package(PNG REQUIRED)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  qorva_demo_gl_reference(legacy_particle_reference_render Tests/DemoLegacyParticleReference.cpp)
  target_include_directories(legacy_particle_reference_render PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(legacyparticlegame_tests Tests/DemoLegacyParticleTests.cpp)
  target_compile_options(legacyparticlegame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(legacyparticlegame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(legacyparticlegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_LEGACY_PARTICLE_PICTURE="${CMAKE_CURRENT_SOURCE_DIR}/Tests/DemoLegacyParticlePicture.py"
    QORVA_LEGACY_PARTICLE_MODEL_FOLDER="${CMAKE_SOURCE_DIR}/Runtime/Particles/Legacy/Tests"
    QORVA_LEGACY_PARTICLE_REFERENCE="$<TARGET_FILE:legacy_particle_reference_render>")
  target_link_libraries(legacyparticlegame_tests PRIVATE GTest::gtest_main PNG::PNG)
  add_dependencies(legacyparticlegame_tests DemoGameFolder DemoGame legacy_particle_reference_render)
  qorva_register_tests(legacyparticlegame_tests)
endif()
