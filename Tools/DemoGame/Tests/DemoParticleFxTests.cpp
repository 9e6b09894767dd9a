// The particle effects test game end to end: the demo tool writes it ("--particle-fx-game"), the
// real player runs it headless on the fixed clock and shoots one frame after the rockets burst.
// From that one run: the log has no "not built" line and its particle counts of the rockets and
// the flipbook equal the independent simulation's; the picture equals, within the particle game's
// tolerance, the one a plain GL program draws from the independent simulation of the three systems
// fed the logged frame times (particle_fx_picture.py: the rockets' death requests, the sparks
// emitted from them on a sphere shell turned along each rocket's velocity, the flipbook's spin and
// its tiles of the 4 × 4 sheet, the wind zone's push through the external forces module); and the
// pictures without the sparks, the sheet, the wind, the debris or the flipbook script's change (a
// raised emission rate and a magenta colour over lifetime, set through the module structs after
// frame 20) differ from it well beyond the tolerance. The debris are cubes drawn as mesh particles
// in their system's turned space; the cube source's particles, logged, lie on the faces of the mesh its MeshRenderer draws, with that
// renderer's material colour. The pebbles, thrown onto a box collider, bounce off it through the
// physics world's queries, their hits logged by their script as the independent simulation predicts;
// the same throw bounces off a 2D box collider through the 2D world's particle casts. The drops die
// inside a 3D trigger sphere and a 2D trigger circle of their trigger module, their counts the
// simulation's with both triggers. The gated drops' script hears them enter and leave the 3D
// trigger, stops those that entered and writes them back, as the simulation does.
#include "../DemoParticleFxSettings.h"
#include "../DemoParticleSettings.h"
#include "DemoParticlePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>

namespace
{
using namespace demoparticleplayer;
using demopictures::Picture;

const int kWidth = int(demoparticles::kPictureWidth);
const int kHeight = int(demoparticles::kPictureHeight);
const int kTolerance = 2;
const double kShareBeyond = 0.005;

void WriteRange(std::ostream& f, const char* name, const float range[2])
{
    f << ", \"" << name << "\": [" << range[0] << ", " << range[1] << "]";
}

// The plain GL program's picture of the independent simulation after the given frame times;
// `counts` gets the simulation's particle counts (rockets, sparks, flipbook). `sparks` false leaves
// the death sub-emitter out, `sheet` false draws the flipbook's first tile only.
// The model's hit points of the sparks on the ground, per frame (from 1).
typedef std::vector<std::vector<std::array<float, 3>>> FrameHits;

bool DrawReference(const std::vector<float>& times, const fs::path& out, int counts[4], bool sparks = true, bool sheet = true,
                   bool wind = true, bool debris = true, FrameHits* hits = nullptr, bool change = true)
{
    using namespace demoparticlefx;
    const fs::path config = out.string() + ".json", geometry = out.string() + ".txt";
    {
        std::ofstream f(config);
        f.precision(9);
        f << "{\"rockets\": {\"seed\": " << kRocketSeed << ", \"duration\": " << kRocketDuration << ", \"looping\": true, \"rate\": 0"
          << ", \"bursts\": [[0, " << kRocketCount << ", " << kRocketCount << "]]";
        WriteRange(f, "lifetime", kRocketLifetime);
        WriteRange(f, "speed", kRocketSpeed);
        WriteRange(f, "size", kRocketSize);
        f << ", \"gravity\": " << kRocketGravity << ", \"shape\": \"cone\", \"radius\": " << kRocketConeRadius << ", \"angle\": " << kRocketConeAngle
          << ", \"max_particles\": " << kRocketMaxParticles;
        if (sparks)
            f << ", \"death\": {\"seed\": " << kSparkSeed << ", \"bursts\": [[0, " << kSparkBurst[0] << ", " << kSparkBurst[1] << "]]}";
        f << "}, \"sparks\": {\"seed\": " << kSparkSeed << ", \"duration\": " << kSparkDuration << ", \"looping\": true, \"rate\": 0, \"bursts\": []";
        WriteRange(f, "lifetime", kSparkLifetime);
        WriteRange(f, "speed", kSparkSpeed);
        WriteRange(f, "size", kSparkSize);
        f << ", \"gravity\": " << kSparkGravity << ", \"shape\": \"sphere_shell\", \"radius\": " << kSparkShellRadius
          << ", \"max_particles\": " << kSparkMaxParticles << ", \"collision\": {\"normal\": [0, 1, 0], \"d\": " << -kGroundY
          << ", \"bounce\": " << kSparkBounce << ", \"dampen\": " << kSparkDampen << ", \"radius_scale\": 1}}, \"flipbook\": {\"seed\": " << kFlipbookSeed << ", \"duration\": " << kFlipbookDuration
          << ", \"looping\": true, \"rate\": " << kFlipbookRate << ", \"bursts\": []";
        WriteRange(f, "lifetime", kFlipbookLifetime);
        WriteRange(f, "speed", kFlipbookSpeed);
        WriteRange(f, "size", kFlipbookSize);
        f << ", \"gravity\": 0, \"shape\": \"cone\", \"radius\": " << kFlipbookConeRadius << ", \"angle\": " << kFlipbookConeAngle
          << ", \"max_particles\": " << kFlipbookMaxParticles << ", \"rotation\": {\"speed\": " << kFlipbookSpin
          << ", \"randomize\": " << kFlipbookSpinRandomness << "}";
        if (wind)
            f << ", \"wind\": {\"strength\": " << kWindMain << ", \"multiplier\": " << kWindMultiplier << ", \"forward\": [0, 0, -1]}";
        if (change)
            f << ", \"rate_change\": [" << kFlipbookChangeFrame << ", " << kFlipbookChangedRate << "]";
        f << "}";
        if (change)
        {
            f << ", \"flipbook_tint\": [";
            for (int k = 0; k < 4; ++k)
                f << (k ? ", " : "") << int(kFlipbookChangedTint[k] * 255.0f + 0.5f);
            f << "]";
        }
        if (debris)
        {
            f << ", \"debris\": {\"seed\": " << kDebrisSeed << ", \"duration\": " << kDebrisDuration << ", \"looping\": true, \"rate\": "
              << kDebrisRate << ", \"bursts\": []";
            WriteRange(f, "lifetime", kDebrisLifetime);
            WriteRange(f, "speed", kDebrisSpeed);
            WriteRange(f, "size", kDebrisSize);
            f << ", \"gravity\": 0, \"shape\": \"cone\", \"radius\": " << kDebrisConeRadius << ", \"angle\": " << kDebrisConeAngle
              << ", \"max_particles\": " << kDebrisMaxParticles << "}, \"debris_position\": [" << kDebrisPosition[0] << ", " << kDebrisPosition[1]
              << ", " << kDebrisPosition[2] << "], \"debris_euler\": [" << kDebrisEuler[0] << ", " << kDebrisEuler[1] << ", " << kDebrisEuler[2] << "]";
        }
        f << ", \"tiles\": " << (sheet ? kFlipbookTiles : 1)
          << ", \"flipbook_position\": [" << kFlipbookPosition[0] << ", " << kFlipbookPosition[1] << ", " << kFlipbookPosition[2] << "]";
        using namespace demoparticles;
        f << ", \"camera\": {\"position\": [" << kCameraPosition[0] << ", " << kCameraPosition[1] << ", " << kCameraPosition[2]
          << "], \"turn_y\": " << kCameraTurnY << ", \"fov\": " << kCameraFieldOfView << ", \"near\": " << kCameraNear << ", \"far\": " << kCameraFar
          << ", \"width\": " << kWidth << ", \"height\": " << kHeight << "}, \"frames\": [";
        for (size_t i = 0; i < times.size(); ++i)
            f << (i ? ", " : "") << times[i];
        f << "]}\n";
    }
    const fs::path printed = out.string() + ".counts";
    const std::string model = std::string(QORVA_PYTHON3) + " " + QORVA_PARTICLE_FX_PICTURE + " " + QORVA_PARTICLE_MODELS + " '" +
                              config.string() + "' '" + geometry.string() + "' > '" + printed.string() + "'";
    EXPECT_EQ(0, Run(model)) << model;
    std::istringstream words(ReadText(printed));
    std::string word;
    words >> word >> counts[0] >> counts[1] >> counts[2] >> counts[3];
    EXPECT_EQ("counts", word);
    int frame = 0;
    size_t n = 0;
    while (words >> word >> frame >> n && word == "hits")
    {
        std::vector<std::array<float, 3>> points(n);
        for (std::array<float, 3>& p : points)
            words >> p[0] >> p[1] >> p[2];
        if (hits != nullptr)
            hits->push_back(points);
    }
    const std::string draw = std::string(QORVA_PARTICLE_REFERENCE_RENDERER) + " '" + geometry.string() + "' '" + out.string() + "'";
    const int status = Run("env -u DISPLAY " + draw);
    EXPECT_EQ(0, status) << draw;
    return status == 0;
}
// The sparks' logged collisions by the logged frame they happened in (the clock lines map the
// game's frame numbers to the script's): per frame the hit points, each with its normal's y and
// the collider's name; `totals` gets the "of" counts (all the system's events).
struct LoggedHit
{
    float point[3];
    float normalY;
    std::string collider;
};
std::map<int, std::vector<LoggedHit>> LoggedHits(const std::string& log, const std::string& of, std::map<int, int>& totals)
{
    std::map<int, int> frameOfCount;
    std::map<int, std::vector<LoggedHit>> byCount;
    std::istringstream lines(log);
    std::string line;
    int current = -1;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind;
        if (!(words >> prefix >> kind) || prefix != "DemoParticles:")
            continue;
        if (kind == "clock")
        {
            int logged = 0, frameCount = 0;
            if (words >> logged >> frameCount)
                frameOfCount[frameCount] = logged;
        }
        else if (kind == "collisions")
        {
            std::string systemWord, system, otherWord, other, eventsWord, ofWord;
            int n = 0, all = 0;
            words >> current >> systemWord >> system >> otherWord >> other >> eventsWord >> n >> ofWord >> all;
            if (system != of)
            {
                current = -1;
                continue;
            }
            byCount[current];
            totals[current] = all;
        }
        else if (kind == "hit" && current >= 0)
        {
            int index = 0;
            LoggedHit h;
            float nx = 0, nz = 0;
            if (words >> index >> h.point[0] >> h.point[1] >> h.point[2] >> nx >> h.normalY >> nz >> h.collider)
                byCount[current].push_back(h);
        }
    }
    std::map<int, std::vector<LoggedHit>> out;
    std::map<int, int> outTotals;
    for (const auto& entry : byCount)
    {
        const auto at = frameOfCount.find(entry.first);
        // Frames after the script's logged ones have no clock line: they are left out.
        if (at == frameOfCount.end())
            continue;
        const int frame = at->second;
        out[frame] = entry.second;
        outTotals[frame] = totals[entry.first];
    }
    totals = outTotals;
    return out;
}

// The trigger callbacks `system`'s script logged, by the logged frame they came in (through the
// clock lines, as LoggedHits): the counts of particles that entered and left.
std::map<int, std::array<int, 2>> LoggedTriggers(const std::string& log, const std::string& system)
{
    std::map<int, int> frameOfCount;
    std::map<int, std::array<int, 2>> byCount, out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind, systemWord, name, enterWord, exitWord;
        int first = 0, second = 0;
        if (!(words >> prefix >> kind) || prefix != "DemoParticles:")
            continue;
        if (kind == "clock" && words >> first >> second)
            frameOfCount[second] = first;
        std::array<int, 2> events{};
        if (kind == "trigger" && words >> first >> systemWord >> name >> enterWord >> events[0] >> exitWord >> events[1] && name == system)
            byCount[first] = events;
    }
    for (const auto& entry : byCount)
    {
        const auto at = frameOfCount.find(entry.first);
        if (at != frameOfCount.end())
            out[at->second] = entry.second;
    }
    return out;
}

// The records and colours the script logged after its last frame line of `system`: per particle
// its ten values, then its four colour bytes.
void LastRecords(const std::string& log, const std::string& system, std::vector<std::vector<double>>& records,
                 std::vector<std::vector<int>>& colours)
{
    std::istringstream lines(log);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind;
        if (!(words >> prefix >> kind) || prefix != "DemoParticles:")
            continue;
        if (kind == "frame")
        {
            inside = line.size() > system.size() && line.compare(line.size() - system.size() - 8, std::string::npos, " system " + system) == 0;
            if (inside)
                records.clear(), colours.clear();
            continue;
        }
        int index = 0;
        if (!inside || !(words >> index))
            continue;
        if (kind == "particle")
        {
            std::vector<double> values;
            for (double v; words >> v;)
                values.push_back(v);
            records.push_back(values);
        }
        else if (kind == "colour")
        {
            std::vector<int> bytes;
            for (int v; words >> v;)
                bytes.push_back(v);
            colours.push_back(bytes);
        }
    }
}

// The independent simulation's output for the configuration (which goes), after its generator's words.
std::string RunParticleModel(const fs::path& config)
{
    const fs::path printed = config.string() + ".out";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_PARTICLE_MODELS + "/particle_model.py '" + config.string() + "' > '" +
                                printed.string() + "'";
    EXPECT_EQ(0, Run(command)) << command;
    const std::string text = ReadText(printed);
    fs::remove(config);
    fs::remove(printed);
    const size_t line = text.find('\n');
    return line == std::string::npos ? std::string() : text.substr(line + 1);
}

// A throw of the pebbles' values falls onto a slab: every frame's logged hits of `system`
// (OnParticleCollision with the slab, GetCollisionEvents' points) equal the independent
// simulation's sphere sweeps against the plane y = `plane`, at the particles' collision radius
// (half their size, 0.05 to 0.1) above it, normal up, on `collider`; as many as the model predicts.
// The 3D pebbles' plane is the box collider's top (within 1e-4), where the sweeps find it; the 2D
// pebbles' casts find the 2D box at `found` and answer the plane on its skin (within Box2D's
// time-of-impact tolerance).
void CheckThrow(const std::string& log, const std::vector<float>& times, const std::string& system, const std::string& collider, float plane,
                float found, float tolerance)
{
    using namespace demoparticlefx;
    const std::vector<LoggedFrame> frames = LoggedFrames(log, system);
    ASSERT_GE(frames.size(), times.size()) << log;
    const fs::path config = fs::path(testing::TempDir()) / ("qorva_" + system + "_" + std::to_string(getpid()) + ".json");
    {
        std::ofstream f(config);
        f.precision(9);
        f << "{\"seed\": " << kPebbleSeed << ", \"duration\": " << kPebbleDuration << ", \"looping\": true, \"rate\": 0, \"bursts\": [[0, "
          << kPebbleBurst << ", " << kPebbleBurst << "]]";
        WriteRange(f, "lifetime", kPebbleLifetime);
        WriteRange(f, "speed", kPebbleSpeed);
        WriteRange(f, "size", kPebbleSize);
        f << ", \"gravity\": " << kPebbleGravity << ", \"shape\": \"cone\", \"radius\": " << kPebbleConeRadius << ", \"angle\": "
          << kPebbleConeAngle << ", \"max_particles\": " << kPebbleMaxParticles << ", \"records\": 0, \"collision\": {\"world_top\": "
          << plane << ", \"world_detect\": " << found << ", \"bounce\": " << kPebbleBounce << ", \"dampen\": 0, \"radius_scale\": 1}, \"frames\": [";
        for (size_t i = 0; i < times.size(); ++i)
            f << (i ? ", " : "") << times[i];
        f << "]}\n";
    }
    std::istringstream model(RunParticleModel(config));
    std::string word;
    std::map<int, int> totals;
    const std::map<int, std::vector<LoggedHit>> logged = LoggedHits(log, system, totals);
    size_t total = 0;
    for (size_t k = 1; k <= times.size(); ++k)
    {
        SCOPED_TRACE(system + " frame " + std::to_string(k));
        int count = 0, records = 0;
        size_t n = 0;
        ASSERT_TRUE(model >> word >> count >> records) << word;
        ASSERT_EQ("frame", word);
        EXPECT_EQ(count, frames[k - 1].count);
        ASSERT_TRUE(model >> word >> n);
        ASSERT_EQ("hits", word);
        const auto at = logged.find(int(k));
        const size_t got = at != logged.end() ? at->second.size() : 0;
        EXPECT_EQ(n, got) << log;
        for (size_t i = 0; i < n; ++i)
        {
            float expected[3] = {};
            model >> expected[0] >> expected[1] >> expected[2];
            if (i >= got)
                continue;
            const LoggedHit& h = at->second[i];
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(expected[a], h.point[a], tolerance) << "hit " << i;
            EXPECT_GE(h.point[1], plane + 0.05f - 1e-3f);
            EXPECT_LE(h.point[1], plane + 0.1f + 1e-3f);
            EXPECT_NEAR(1.0f, h.normalY, 1e-4f);
            EXPECT_EQ(collider, h.collider);
        }
        if (got > 0)
        {
            EXPECT_EQ(int(got), totals.at(int(k)));
        }
        total += n;
    }
    EXPECT_GT(total, size_t(kPebbleBurst)) << "every pebble lands, some twice";
}

// The drops' counts per frame under the independent simulation with the given triggers (the 3D
// sphere and the 2D circle); with `gate` the gated drops' instead (their own seed, the 3D sphere's
// enter and exit counted into `gateEvents`, per frame, the entered particles stopped).
std::vector<int> DropCounts(const std::vector<float>& times, bool sphere, bool circle, bool gate = false,
                            std::vector<std::array<int, 2>>* gateEvents = nullptr)
{
    using namespace demoparticlefx;
    const fs::path config = fs::path(testing::TempDir()) / ("qorva_drops_" + std::to_string(getpid()) + ".json");
    {
        std::ofstream f(config);
        f.precision(9);
        f << "{\"seed\": " << (gate ? kGateSeed : kDropSeed) << ", \"duration\": " << kDropDuration << ", \"looping\": true, \"rate\": " << kDropRate
          << ", \"bursts\": []";
        WriteRange(f, "lifetime", kDropLifetime);
        WriteRange(f, "speed", kDropSpeed);
        WriteRange(f, "size", kDropSize);
        f << ", \"gravity\": " << kDropGravity << ", \"shape\": \"cone\", \"radius\": " << kDropConeRadius << ", \"angle\": "
          << kDropConeAngle << ", \"max_particles\": " << kDropMaxParticles << ", \"records\": 0, \"trigger\": {\"spheres\": [";
        if (sphere)
            f << "[" << kBubbleCentre[0] << ", " << kBubbleCentre[1] << ", " << kBubbleCentre[2] << ", " << kBubbleRadius << "]";
        f << "], \"circles\": [";
        if (circle)
            f << "[" << kBubble2DCentre[0] << ", " << kBubble2DCentre[1] << ", " << kBubble2DRadius << "]";
        f << "], \"gate\": " << (gate ? "true" : "false") << "}, \"frames\": [";
        for (size_t i = 0; i < times.size(); ++i)
            f << (i ? ", " : "") << times[i];
        f << "]}\n";
    }
    std::istringstream model(RunParticleModel(config));
    std::string word;
    std::vector<int> counts;
    int count = 0, records = 0;
    while (model >> word >> count >> records && word == "frame")
    {
        counts.push_back(count);
        std::array<int, 2> events{};
        if (gate && model >> word >> events[0] >> events[1] && word == "trigger" && gateEvents != nullptr)
            gateEvents->push_back(events);
    }
    return counts;
}
}  // namespace

TEST(DemoParticleFx, TheShotEqualsThePlainGLPictureOfTheIndependentSimulation)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_particle_fx_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path player = MakeGame(root, "fx", "--particle-fx-game");
    const int frame = demoparticlefx::kShotFrame;
    const fs::path shot = root / "fx.png";
    Picture picture;
    const std::string log = Shoot(player, root, kWidth, kHeight, frame, shot, false, picture);
    ASSERT_EQ(kWidth, picture.width) << log << ReadText(shot.string() + ".out");
    ASSERT_EQ(kHeight, picture.height);
    EXPECT_NE(std::string::npos, log.find("DemoSpinner: screenshot of frame " + std::to_string(frame))) << log;
    EXPECT_NE(std::string::npos, log.find("Materials: loaded 'Sheet Material' built with shader 'Particles/Sheet'")) << log;
    EXPECT_EQ(std::string::npos, log.find("is not built yet")) << log;
    EXPECT_EQ(std::string::npos, log.find("ParticleSystemRenderer: mesh particles are not built")) << log;
    EXPECT_EQ(std::string::npos, log.find("drawn with the error shader")) << log;
    // The flipbook's script changed its modules through the module structs and read them back.
    EXPECT_NE(std::string::npos, log.find("DemoParticles: changed Flipbook rate 30 mode 0 colour 1 0 1 1 enabled True")) << log;

    std::vector<LoggedFrame> rockets = LoggedFrames(log, "Rockets"), flipbook = LoggedFrames(log, "Flipbook");
    ASSERT_GE(rockets.size(), size_t(frame)) << log;
    ASSERT_GE(flipbook.size(), size_t(frame)) << log;
    rockets.resize(size_t(frame));
    std::vector<float> times;
    for (size_t k = 0; k < rockets.size(); ++k)
    {
        times.push_back(rockets[k].dt);
        EXPECT_EQ(rockets[k].dt, flipbook[k].dt) << "frame " << k;
    }
    int counts[4] = {};
    const fs::path reference = root / "reference.png";
    FrameHits modelHits;
    ASSERT_TRUE(DrawReference(times, reference, counts, true, true, true, true, &modelHits));
    // The sparks bounce off the ground: every frame's hits equal the model's, at the particles'
    // collision radius (half their size, 0.06 to 0.11) above the ground, on the "Ground" object.
    std::map<int, int> totals;
    const std::map<int, std::vector<LoggedHit>> logged = LoggedHits(log, "Sparks", totals);
    ASSERT_EQ(size_t(frame), modelHits.size());
    size_t modelTotal = 0, loggedTotal = 0;
    for (int k = 1; k <= frame; ++k)
    {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<std::array<float, 3>>& expected = modelHits[size_t(k) - 1];
        const auto at = logged.find(k);
        const size_t n = at != logged.end() ? at->second.size() : 0;
        ASSERT_EQ(expected.size(), n) << log;
        modelTotal += n;
        for (size_t i = 0; i < n; ++i)
        {
            const LoggedHit& h = at->second[i];
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(expected[i][size_t(a)], h.point[a], 1e-4f * (1.0f + std::fabs(expected[i][size_t(a)]))) << "hit " << i;
            EXPECT_GE(h.point[1], demoparticlefx::kGroundY + 0.06f - 1e-4f);
            EXPECT_LE(h.point[1], demoparticlefx::kGroundY + 0.11f + 1e-4f);
            EXPECT_NEAR(1.0f, h.normalY, 1e-6f);
            EXPECT_EQ("Ground", h.collider);
        }
        if (n > 0)
        {
            EXPECT_EQ(int(n), totals.at(k));
        }
        loggedTotal += n;
    }
    EXPECT_GT(modelTotal, 3u);
    EXPECT_EQ(modelTotal, loggedTotal);
    CheckThrow(log, times, "Pebbles", "Slab", demoparticlefx::kSlabTop, demoparticlefx::kSlabTop, 1e-4f);
    // The 2D pebbles: the same throw through the 2D world's particle casts.
    CheckThrow(log, times, "Pebbles2D", "Slab2D", demoparticlefx::kSlabTop + demoparticlefx::kSlab2DPlaneAbove,
               demoparticlefx::kSlabTop - demoparticlefx::kSlab2DFoundBelow, 2e-3f);
    // The drops die inside the 3D trigger sphere and the 2D trigger circle: every frame's count
    // equals the simulation's with both; with either alone, or neither, fewer die.
    {
        const std::vector<LoggedFrame> drops = LoggedFrames(log, "Drops");
        ASSERT_GE(drops.size(), size_t(frame)) << log;
        const std::vector<int> both = DropCounts(times, true, true), sphereOnly = DropCounts(times, true, false),
                               circleOnly = DropCounts(times, false, true), neither = DropCounts(times, false, false);
        ASSERT_EQ(size_t(frame), both.size());
        int sum[4] = {};
        for (int k = 0; k < frame; ++k)
        {
            EXPECT_EQ(both[size_t(k)], drops[size_t(k)].count) << "drops frame " << k + 1;
            sum[0] += both[size_t(k)], sum[1] += sphereOnly[size_t(k)], sum[2] += circleOnly[size_t(k)], sum[3] += neither[size_t(k)];
        }
        EXPECT_LT(sum[0], sum[1]) << "the 2D circle kills";
        EXPECT_LT(sum[0], sum[2]) << "the 3D sphere kills";
        EXPECT_LT(sum[1], sum[3]);
        EXPECT_LT(sum[2], sum[3]);
    }
    // The gated drops: each frame's callback hears as many particles enter and leave the 3D bubble
    // as the simulation counts, those entering stopped by the script; the counts follow.
    {
        const std::vector<LoggedFrame> gated = LoggedFrames(log, "Gated");
        ASSERT_GE(gated.size(), size_t(frame)) << log;
        std::vector<std::array<int, 2>> events;
        const std::vector<int> counts = DropCounts(times, true, false, true, &events);
        ASSERT_EQ(size_t(frame), counts.size());
        ASSERT_EQ(size_t(frame), events.size());
        const std::map<int, std::array<int, 2>> logged = LoggedTriggers(log, "Gated");
        int entered = 0, exited = 0;
        for (int k = 1; k <= frame; ++k)
        {
            SCOPED_TRACE("gated frame " + std::to_string(k));
            EXPECT_EQ(counts[size_t(k) - 1], gated[size_t(k) - 1].count);
            const auto at = logged.find(k);
            const std::array<int, 2> got = at != logged.end() ? at->second : std::array<int, 2>{};
            EXPECT_EQ(events[size_t(k) - 1][0], got[0]) << "entered";
            EXPECT_EQ(events[size_t(k) - 1][1], got[1]) << "left";
            entered += got[0];
            exited += got[1];
        }
        EXPECT_GT(entered, 3);
        EXPECT_GT(exited, 0) << "stopped particles still fall out of the bubble";
    }
    const std::vector<LoggedFrame> debris = LoggedFrames(log, "Debris");
    ASSERT_GE(debris.size(), size_t(frame)) << log;
    EXPECT_GT(counts[3], 4);
    EXPECT_EQ(counts[3], debris[size_t(frame) - 1].count);
    // The rockets have all burst by the shot; the sparks and the flipbook particles live.
    EXPECT_EQ(0, counts[0]);
    EXPECT_GT(counts[1], 4 * demoparticlefx::kSparkBurst[0] / 2);
    EXPECT_GT(counts[2], 2);
    EXPECT_EQ(counts[0], rockets.back().count);
    EXPECT_EQ(counts[2], flipbook[size_t(frame) - 1].count);
    Picture plain;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    const demopictures::Difference d = demopictures::Compare(picture, plain, kTolerance);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.ShareBeyond(), kShareBeyond) << d.Describe();
    EXPECT_GT(LitPixels(picture), 1500u);
    // The sparks, the sheet, the wind, the mesh particles and the script's change of the
    // flipbook's rate and colour are in the picture: the plain pictures without one differ.
    for (int left = 0; left < 5; ++left)
    {
        const char* const names[5] = {"no_sparks.png", "no_sheet.png", "no_wind.png", "no_debris.png", "no_change.png"};
        const fs::path without = root / names[left];
        int unused[4] = {};
        ASSERT_TRUE(DrawReference(times, without, unused, left != 0, left != 1, left != 2, left != 3, nullptr, left != 4));
        if (left == 4)
        {
            EXPECT_LT(unused[2], counts[2]) << "the raised rate made more flipbook particles";
        }
        Picture other;
        ASSERT_TRUE(demopictures::ReadPng(without.string(), other));
        EXPECT_GT(demopictures::Compare(picture, other, kTolerance).ShareBeyond(), 0.01) << without;
    }

    // The cube source: its still particles lie on the faces of the cube its MeshRenderer draws
    // (one coordinate at ±0.5, the others inside), tinted by the material's "_TintColor".
    std::vector<std::vector<double>> records;
    std::vector<std::vector<int>> colours;
    LastRecords(log, "CubeSource", records, colours);
    ASSERT_EQ(size_t(demoparticles::kLoggedRecords), records.size()) << log;
    ASSERT_EQ(records.size(), colours.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        ASSERT_EQ(10u, records[i].size());
        double largest = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_LE(std::fabs(records[i][size_t(k)]), 0.5 + 1e-6) << i;
            largest = std::max(largest, std::fabs(records[i][size_t(k)]));
        }
        EXPECT_NEAR(0.5, largest, 1e-6) << i;
        const int tint[4] = {255, 128, 64, 255};
        ASSERT_EQ(4u, colours[i].size());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(tint[k], colours[i][size_t(k)]) << i << " byte " << k;
    }
    fs::remove_all(root);
}
