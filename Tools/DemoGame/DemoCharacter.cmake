# The physics test game's character (DemoCharacter.h): its content, written with "--physics"; the
# physics game's end-to-end test checks its log (Tests/DemoCharacterChecks.h).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCharacter.cpp)
