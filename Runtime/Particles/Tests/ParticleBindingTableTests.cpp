// The particle binding table: its registered names equal the golden list of Tests/Data (313 names),
// each class has as many entries as its accessors call for, and no name is registered twice.
#include "Particles/Scripting/ParticleSystemBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

TEST(ParticleBindingTable, RegisteredNamesEqualTheGoldenList)
{
    std::vector<std::string> registered;
    for (const char* const* name = GetParticleSystemBindingNames(); *name != nullptr; ++name)
        registered.push_back(*name);
    std::vector<std::string> golden;
    std::ifstream file(std::string(QORVA_SOURCE_DIR) + "/Runtime/Particles/Tests/Data/particle_binding_names.txt");
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            golden.push_back(line);
    ASSERT_EQ(313u, golden.size());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered.end(), std::adjacent_find(registered.begin(), registered.end())) << "a name registered twice";
    std::sort(golden.begin(), golden.end());
    EXPECT_EQ(golden, registered);

    // The entries per class: the system's own 54, the module structs' 221, the renderer's 27, the
    // record's 3, the collision event's 2 and the extensions' 6.
    const std::map<std::string, int> perClass = {
        {"ParticleSystem", 54}, {"ParticleSystem/EmissionModule", 9}, {"ParticleSystem/ShapeModule", 32},
        {"ParticleSystem/VelocityOverLifetimeModule", 10}, {"ParticleSystem/LimitVelocityOverLifetimeModule", 16},
        {"ParticleSystem/InheritVelocityModule", 6}, {"ParticleSystem/ForceOverLifetimeModule", 12},
        {"ParticleSystem/ColorOverLifetimeModule", 4}, {"ParticleSystem/ColorBySpeedModule", 6}, {"ParticleSystem/SizeOverLifetimeModule", 10},
        {"ParticleSystem/SizeBySpeedModule", 12}, {"ParticleSystem/RotationOverLifetimeModule", 10},
        {"ParticleSystem/RotationBySpeedModule", 12}, {"ParticleSystem/ExternalForcesModule", 4}, {"ParticleSystem/CollisionModule", 35},
        {"ParticleSystem/TriggerModule", 15}, {"ParticleSystem/SubEmittersModule", 8}, {"ParticleSystem/TextureSheetAnimationModule", 20},
        {"ParticleSystemRenderer", 27}, {"ParticleSystem/Particle", 3}, {"ParticleCollisionEvent", 2}, {"ParticleSystemExtensionsImpl", 6}};
    std::map<std::string, int> counted;
    for (const std::string& name : registered)
    {
        ASSERT_EQ(0u, name.find("QorvaEngine.")) << name;
        const size_t colons = name.find("::");
        ASSERT_NE(std::string::npos, colons) << name;
        ++counted[name.substr(12, colons - 12)];
    }
    EXPECT_EQ(perClass, counted);
}
