#pragma once
// The word error rate the speech tests measure recognition by.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Words of `heard` not matching `said`, over the words said (Levenshtein over words); 1 when
// nothing was said.
inline double WordErrorRate(const std::string& said, const std::string& heard)
{
    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string w;
        while (in >> w)
            out.push_back(w);
        return out;
    };
    const std::vector<std::string> a = words(said), b = words(heard);
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return a.empty() ? 1.0 : static_cast<double>(d[a.size()][b.size()]) / static_cast<double>(a.size());
}
