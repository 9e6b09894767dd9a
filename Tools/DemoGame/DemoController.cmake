# The controller-playable test game's end-to-end test: the demo written again with
# "--controller-playable", run headless by the real player; its script's log checked against the
# controller the tool wrote and the controller's stored bytes against the independent writer
# (Tests/DemoControllerTests.cpp, Tests/check_demo_controller.py), and the poses its Animator gives
# the cube against the clips' own formulas (Tests/controller_pose_model.py).
if(QORVA_BUILD_TESTS)
  find_program(QORVA_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_executable(controllerplayablegame_tests Tests/DemoControllerTests.cpp)
  target_compile_options(controllerplayablegame_tests PRIVATE ${QORVA_WARNINGS})
  target_include_directories(controllerplayablegame_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_compile_definitions(controllerplayablegame_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>"
    QORVA_PYTHON3="${QORVA_DEBIAN_PYTHON3}" QORVA_CONTROLLER_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/Tests/check_demo_controller.py"
    QORVA_CONTROLLER_POSE_MODEL="${CMAKE_CURRENT_SOURCE_DIR}/Tests/controller_pose_model.py")
  target_link_libraries(controllerplayablegame_tests PRIVATE GTest::gtest_main)
  add_dependencies(controllerplayablegame_tests DemoGameFolder DemoGame)
  qorva_register_tests(controllerplayablegame_tests)
endif()
