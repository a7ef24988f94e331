// SPDX-License-Identifier: MIT
// split_policy.cpp -- the split that saves the most, if it saves enough
#include "capture/parallel/split_policy.h"

#include "capture/segment_split.h"

#include <algorithm>

namespace {

// The time a new worker is reckoned to take to start: the median of those so far (1 s before any).
double startSeconds(const SplitRules& rules)
{
    if (rules.leastSaving >= 0)
        return rules.leastSaving;
    std::vector<double> sorted = rules.startTimes;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 1.0 : sorted[sorted.size() / 2];
}

}   // namespace

std::optional<SplitChoice> chooseSplit(const std::vector<WorkerProgress>& workers, const SplitRules& rules, double now)
{
    std::size_t running = 0;
    for (const WorkerProgress& w : workers) {
        if (w.asked)
            return std::nullopt;   // one at a time
        running += w.running ? 1 : 0;
    }
    if (running >= rules.jobs || workers.size() >= 4 * rules.jobs + 16)
        return std::nullopt;
    const double start = startSeconds(rules);
    double bestSaving = rules.leastSaving >= 0 ? rules.leastSaving : std::max(1.0, start);
    std::optional<SplitChoice> choice;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const WorkerProgress& w = workers[i];
        if (!w.running || w.declined || w.drawingAt == 0 || w.at < w.drawingFrom + 2)
            continue;
        const double perFrame = (now - w.drawingAt) / static_cast<double>(w.at - w.drawingFrom);
        const double startCost = start / std::max(perFrame, 1e-6);
        const std::uint64_t cut = segmentSplit::point(w.at, w.end, startCost, rules.forwardCost);
        const double saving = cut > 0 ? static_cast<double>(w.end - cut) * perFrame : 0;
        if (saving > bestSaving) {
            bestSaving = saving;
            choice = SplitChoice{i, startCost};
        }
    }
    return choice;
}
