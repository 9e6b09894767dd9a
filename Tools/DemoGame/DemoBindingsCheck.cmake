# The demo script DemoBindingsCheck (Scripts/DemoBindingsCheck.cs) runs in the demo's "-check-bindings"
# and "-check-graphics" runs; the picture test compares its clear inside a viewport with the plain GL
# program below (EGL, GL 4.5 core, a scissored clear), which contains no engine code.
if(QORVA_BUILD_TESTS AND TARGET demopicture_tests)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  add_executable(demo_clear_reference Tests/DemoGraphicsCheckReference.cpp)
  target_compile_options(demo_clear_reference PRIVATE ${QORVA_WARNINGS})
  target_link_libraries(demo_clear_reference PRIVATE OpenGL::OpenGL OpenGL::EGL)
  if(QORVA_SANITIZE)
    target_compile_options(demo_clear_reference PRIVATE -fno-sanitize=all)
    target_link_options(demo_clear_reference PRIVATE -fno-sanitize=all)
  endif()
  target_compile_definitions(demopicture_tests PRIVATE QORVA_DEMO_CLEAR_REFERENCE="$<TARGET_FILE:demo_clear_reference>")
  add_dependencies(demopicture_tests demo_clear_reference)
endif()
