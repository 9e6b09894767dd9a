# The asset test games (DemoAssetGames.h) and their end-to-end tests: the demo written again with
# "--primitives-game", "--screenshot-game" or "--mod-reload-game", run by the real player (the first
# in batch mode, the screenshot game on the headless GL device); their scripts' logs checked against
# own computations and the tool's own scene description (Tests/DemoAssetGamesTests.cpp).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoAssetGames.cpp)

# The mod reload game's mod: one small assembly of its own, which the tool copies into the game.
set(DEMO_MOD_ASSEMBLY ${CMAKE_BINARY_DIR}/DemoMods/DemoMod.dll)
file(GLOB DEMO_MOD_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Mods/*.cs)
add_custom_command(OUTPUT ${DEMO_MOD_ASSEMBLY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/DemoMods
  COMMAND ${QORVA_MCS} -nologo -target:library -r:${QORVA_MANAGED_DIR}/QorvaEngine.dll -out:${DEMO_MOD_ASSEMBLY} ${DEMO_MOD_SCRIPTS}
  DEPENDS QorvaEngineAssembly ${QORVA_MANAGED_DIR}/QorvaEngine.dll ${DEMO_MOD_SCRIPTS}
  VERBATIM)
add_custom_target(DemoModAssembly ALL DEPENDS ${DEMO_MOD_ASSEMBLY})
add_dependencies(DemoGame DemoModAssembly)
target_compile_definitions(DemoGame PRIVATE QORVA_DEMO_MOD_ASSEMBLY="${DEMO_MOD_ASSEMBLY}")

if(QORVA_BUILD_TESTS)
  add_executable(assetgames_tests Tests/DemoAssetGamesTests.cpp)
  target_compile_options(assetgames_tests PRIVATE ${QORVA_WARNINGS})
  target_compile_definitions(assetgames_tests PRIVATE QORVA_DEMO_FOLDER="${DEMO_DIR}" QORVA_DEMOGAME_TOOL="$<TARGET_FILE:DemoGame>")
  target_include_directories(assetgames_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Runtime)
  target_link_libraries(assetgames_tests PRIVATE GTest::gtest_main)
  add_dependencies(assetgames_tests DemoGameFolder DemoGame)
  qorva_register_tests(assetgames_tests)
endif()
