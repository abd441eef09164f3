#pragma once
// Timings of one benchmark line: each run's milliseconds, with their minimum and median.
#include <algorithm>
#include <vector>

struct Times
{
    std::vector<double> ms;
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    double Median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};
