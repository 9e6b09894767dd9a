// Wind zones against an independent single-precision model (Tests/Data/wind_model.py): pulse,
// falloff, radius 0, the phase per world unit, turned zones, a sample point on the zone; the tree
// wind query; the list order and the summed force; the stored form.
#include "Terrain/WindZone.h"
#include "Terrain/Tests/TerrainTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "Math/Quaternion.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace terraintest;

namespace
{
// One table row for the model comparison. The rows are filled by position and written to the
// model's input in this same field order, with the name left out, so a new field has to be added
// here, in the table, in the writer and in the model script together.
struct ZoneCase
{
    const char* name;
    int mode;
    float radius, main, turbulence, magnitude, frequency;
    Vector3f position;
    float yaw;
    Vector3f center, extent;
    float time;
};

// Raw pointers to one built object. Nothing is released when it goes out of scope, so each Place
// needs a matching Destroy.
struct Placed
{
    GameObject* go;
    Transform* transform;
    WindZone* zone;
};

// Builds a game object with a transform and a wind zone. The yaw is in radians about the y axis
// and enters the quaternion as a half angle: 0.5235988 gives sin 0.2588 and cos 0.9659, a turn of
// 30 degrees.
Placed Place(const Vector3f& position, float yaw)
{
    Placed p;
    p.go = NewObject<GameObject>();
    p.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*p.go, p.transform);
    p.transform->SetLocalPosition(position);
    p.transform->SetLocalRotation(Quaternionf(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)));
    p.zone = NewObject<WindZone>();
    GameObject::AddComponentInternal(*p.go, p.zone);
    return p;
}

// Unlinks the zone while it is still alive, so the wind list keeps no pointer to a destroyed zone.
// This also works for a zone that was never linked.
void Destroy(Placed& p)
{
    p.zone->RemoveFromManager();
    DestroyObjectHighLevel(p.go);  // with its components
}

// Writes all the cases to one file, runs the model once, then reads its answers back in the same
// order while the engine computes each case.
TEST(WindZone, ForcesAndTreeWindMatchTheIndependentModel)
{
    const Vector3f origin(0, 0, 0), unit(0.5f, 0.5f, 0.5f);
    // The second and third rows differ only in the box centre's x, 3 against 4, so a difference
    // between them comes from the phase. The "20 units" row puts the zone at x 20.5 against a box
    // ending at 0.5, which is exactly the radius.
    const ZoneCase cases[] = {
        {"default directional at the origin, time 0: pulse 1.4995", 0, 20, 1, 1, 0.5f, 0.01f, origin, 0, origin, unit, 0},
        {"directional turned 30 degrees, later", 0, 20, 2, 0.5f, 0.8f, 0.3f, Vector3f(5, 1, 2), 0.5235988f, Vector3f(3, 0, 7),
         Vector3f(1, 2, 1), 12.5f},
        {"the same box one unit further along x: another phase", 0, 20, 2, 0.5f, 0.8f, 0.3f, Vector3f(5, 1, 2), 0.5235988f,
         Vector3f(4, 0, 7), Vector3f(1, 2, 1), 12.5f},
        {"spherical, position inside the box: falloff 1", 1, 20, 1.5f, 1, 0.5f, 0.01f, Vector3f(0.2f, 0.1f, 0), 0, origin, unit, 3},
        {"spherical, part way", 1, 20, 1.5f, 2, 0.5f, 0.01f, Vector3f(10, 3, -4), 0, Vector3f(1, 0, 1), unit, 3},
        {"spherical, 20 units from the box: nothing", 1, 20, 1.5f, 2, 0.5f, 0.01f, Vector3f(20.5f, 0, 0), 0, origin, unit, 3},
        {"spherical, far outside: nothing", 1, 20, 1.5f, 2, 0.5f, 0.01f, Vector3f(100, 0, 0), 0, origin, unit, 3},
        {"spherical of radius 0: nothing", 1, 0, 1.5f, 2, 0.5f, 0.01f, Vector3f(0.1f, 0, 0), 0, origin, unit, 3},
        {"mode 7 counts as spherical", 7, 15, 1, 1, 0.25f, 0.05f, Vector3f(-6, 2, 3), 0, Vector3f(-2, 0, 1), Vector3f(1, 1, 1), 40},
        {"spherical, sample point on the position: zero direction", 1, 20, 1, 1, 0.5f, 0.01f, Vector3f(2, 0.25f, 3), 0,
         Vector3f(2, 0, 3), Vector3f(0.5f, 0.5f, 0.5f), 1},
    };
    // A path prefix rather than a directory. The process id keeps test runs at the same time from
    // overwriting each other's files.
    const std::string folder = std::string(testing::TempDir()) + "/qorva_wind_model_" + std::to_string(getpid());
    {
        // The enclosing block closes the stream, so the data is flushed before the script opens
        // the file.
        std::ofstream in(folder + ".in");
        // Nine significant digits bring a float back unchanged. With the default six, 0.5235988
        // would reach the model as 0.523599.
        in.precision(9);
        for (const ZoneCase& c : cases)
            in << c.mode << ' ' << c.radius << ' ' << c.main << ' ' << c.turbulence << ' ' << c.magnitude << ' ' << c.frequency << ' '
               << c.position.x << ' ' << c.position.y << ' ' << c.position.z << ' ' << c.yaw << ' ' << c.center.x << ' ' << c.center.y
               << ' ' << c.center.z << ' ' << c.extent.x << ' ' << c.extent.y << ' ' << c.extent.z << ' ' << c.time << '\n';
    }
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_TERRAIN_TEST_DATA + "/wind_model.py " + folder + ".in " +
                                folder + ".out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(folder + ".out");
    for (const ZoneCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Per case: 0 to 3 the force, 4 whether the zone reaches the box, 5 to 8 the tree wind.
        float expected[9];
        for (float& v : expected)
            out >> v;
        // Fails if the model wrote fewer than nine numbers for this case.
        ASSERT_TRUE(out);
        Placed p = Place(c.position, c.yaw);
        WindZone& zone = *p.zone;
        zone.SetMode(c.mode);
        zone.SetRadius(c.radius);
        zone.SetWindMain(c.main);
        zone.SetWindTurbulence(c.turbulence);
        zone.SetWindPulseMagnitude(c.magnitude);
        zone.SetWindPulseFrequency(c.frequency);
        const AABB box(c.center, c.extent);
        const Vector4f force = zone.ComputeWindForce(box, c.time);
        const float got[4] = {force.x, force.y, force.z, force.w};
        // The tolerance is absolute up to 1 and relative above it: an expected 4 allows 8e-6.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], expected[k], 2e-6f * std::max(1.0f, std::fabs(expected[k]))) << "component " << k;
        // Starts from 9s so that a component the query leaves unwritten does not pass as a
        // plausible value.
        Vector4f tree(9, 9, 9, 9);
        const bool reaches = zone.ComputeSpeedTreeWind(box, tree);
        EXPECT_EQ(reaches, expected[4] != 0.0f);
        if (reaches)
        {
            const float gotTree[4] = {tree.x, tree.y, tree.z, tree.w};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(gotTree[k], expected[5 + k], 2e-6f) << "tree component " << k;
        }
        Destroy(p);
    }
    // The default zone's pulse is the documented 1.4995.
    Placed p = Place(origin, 0);
    // No setter is called on this zone, so this checks the constructor's values, which the table
    // overwrites.
    EXPECT_NEAR(p.zone->ComputeWindForce(AABB(origin, unit), 0.0f).w, 1.4995f, 1e-6f);
    Destroy(p);
    std::remove((folder + ".in").c_str());
    std::remove((folder + ".out").c_str());
}

TEST(WindZone, ListOrderSumAndStoredForm)
{
    WindManager& list = GetWindManager();
    const AABB box(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // Needs a list with no zones left in it by earlier tests.
    EXPECT_EQ(list.ComputeWindForce(box, 0.0f).w, 0.0f);  // empty: zero
    Placed a = Place(Vector3f(0, 0, 0), 0), b = Place(Vector3f(0, 0, 0), 1.0f);
    a.zone->AddToManager();
    b.zone->AddToManager();
    // Taking a out and adding it again puts it behind b, so the expected order is b, a.
    a.zone->RemoveFromManager();
    a.zone->AddToManager();
    std::vector<const WindZone*> order;
    list.ForEach([&](const WindZone& z) { order.push_back(&z); });
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], b.zone);
    EXPECT_EQ(order[1], a.zone);
    const Vector4f sum = list.ComputeWindForce(box, 2.0f);
    const Vector4f fa = a.zone->ComputeWindForce(box, 2.0f), fb = b.zone->ComputeWindForce(box, 2.0f);
    EXPECT_FLOAT_EQ(sum.x, fb.x + fa.x);
    EXPECT_FLOAT_EQ(sum.w, fb.w + fa.w);
    // Adding a linked zone again moves it to the end; removing an unlinked one does nothing.
    b.zone->AddToManager();
    order.clear();
    list.ForEach([&](const WindZone& z) { order.push_back(&z); });
    EXPECT_EQ(order.back(), b.zone);
    b.zone->RemoveFromManager();
    b.zone->RemoveFromManager();
    EXPECT_FALSE(b.zone->IsInWindList());

    // Stored form after the behaviour part: mode, then the five floats, 24 bytes.
    a.zone->SetMode(1);
    a.zone->SetRadius(7.5f);
    a.zone->SetWindMain(2.0f);
    const dynamic_array<uint8_t> bytes = Write(*a.zone);
    ASSERT_GE(bytes.size(), 24u);
    // Counts back from the end, so the size of the base class data in front does not matter. The
    // 24 bytes are 4 for the mode and 5 times 4 for the floats; the size check above keeps the
    // subtraction from wrapping.
    const size_t at = bytes.size() - 24;
    int32_t mode;
    float values[5];
    std::memcpy(&mode, &bytes[at], 4);
    std::memcpy(values, &bytes[at + 4], 20);
    EXPECT_EQ(mode, 1);
    // Exact comparison works because the floats are stored bit for bit. The first two were set
    // above, the other three are still the defaults.
    EXPECT_EQ(values[0], 7.5f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[3], 0.5f);
    EXPECT_EQ(values[4], 0.01f);
    Destroy(a);
    Destroy(b);
}
}  // namespace
