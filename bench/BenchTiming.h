#pragma once

// The timing loop of the benchmark programs.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace qn520::bench {

// Runs the action the given number of times, each after prepare (untimed); the minimum and
// the median of the action's times in milliseconds.
inline std::pair<double, double> Time(int repetitions, const std::function<void()>& prepare,
                                      const std::function<void()>& action) {
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        action();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {ms.front(), median};
}

} // namespace qn520::bench
