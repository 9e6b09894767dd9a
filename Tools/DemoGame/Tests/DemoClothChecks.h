#pragma once
// The physics test game's cloth flag, from its probe's log (DemoCloth.h): one particle per vertex,
// the top row fixed; every ten frames the fixed particles exactly on the skin and the free ones within
// their maxDistance of it; the wind has moved the flag well away from its rest shape by the end.
// In the picture the flag is drawn where it hangs (the plain demo shows something else there).

#include "DemoCloth.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <string>

namespace democloth
{
inline void CheckFlagInTheWind(const std::string& text)
{
    const int particles = kGrid * kGrid;
    EXPECT_NE(text.find("DemoClothProbe: coefficients " + std::to_string(particles) + " fixed " + std::to_string(kGrid) + " particles " +
                        std::to_string(particles)),
              std::string::npos)
        << "the cloth was made at load with one particle per vertex";
    const std::regex line("DemoClothProbe: frame (\\d+) particles (\\d+) fixed (\\S+) free (\\S+) limit (\\S+)");
    int reports = 0, lastFrame = 0;
    double lastFree = 0, mostFree = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        const int frame = std::stoi((*it)[1]);
        EXPECT_GT(frame, lastFrame);
        lastFrame = frame;
        EXPECT_EQ(std::stoi((*it)[2]), particles) << "frame " << frame;
        EXPECT_EQ(std::stod((*it)[3]), 0.0) << "frame " << frame << ": the fixed row is on the skin";
        lastFree = std::stod((*it)[4]);
        EXPECT_LE(lastFree, kMaxDistance * (1.0 + 1e-5)) << "frame " << frame << ": a free particle past its maxDistance";
        EXPECT_NEAR(std::stod((*it)[5]), kMaxDistance, 1e-6);
        mostFree = std::max(mostFree, lastFree);
        ++reports;
    }
    EXPECT_GE(reports, 8) << "a report every ten frames";
    EXPECT_GT(lastFree, 0.1) << "the wind holds the flag away from its rest shape";
    EXPECT_GT(mostFree, 0.2);
}

// The screen column and row of a point of the flag, by the game test's own projection.
template<class Project>
void FlagCentreOnScreen(Project project, int& column, int& row)
{
    const float centre[3] = {kCorner[0] + kSize * 0.5f, kCorner[1] - kSize * 0.5f, kCorner[2]};
    project(centre, column, row);
}
}  // namespace democloth
