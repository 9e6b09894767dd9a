# The physics test game's character and car (DemoCharacter.h, DemoVehicle.h): their content, written
# with "--physics"; the physics game's end-to-end test checks their logs (Tests/DemoCharacterChecks.h).
target_sources(DemoGame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/DemoCharacter.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DemoVehicle.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/DemoCloth.cpp)
