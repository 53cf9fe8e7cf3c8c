#pragma once
// What the benchmark programs share for their ratios: the fastest of three runs, and the
// reporter that keeps the seconds each benchmark took per iteration, by function name, for the
// lines `NAME ratio VALUE`.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace benchratio {

// The fastest of `runs` runs of `measure` (which returns its seconds): the least disturbed by
// the rest of the machine. Both sides of a ratio are measured with the same number of runs.
template <typename Measure>
double fastest(Measure measure, int runs = 3)
{
    double best = 0;
    for (int r = 0; r < runs; ++r) {
        const double s = measure();
        if (r == 0 || s < best)
            best = s;
    }
    return best;
}

// The body of a manually timed benchmark: each iteration takes the fastest of `runs` runs of
// `measure`, kept in `*kept` for the program's ratio lines.
template <typename Measure>
void measureFastest(benchmark::State &state, Measure measure, double *kept, int runs = 3)
{
    for (auto _ : state) {
        *kept = fastest(measure, runs);
        state.SetIterationTime(*kept);
    }
}

// Seconds per iteration of every benchmark run so far, by its function name.
inline std::map<std::string, double> &seconds()
{
    static std::map<std::string, double> kept;
    return kept;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
                seconds()[r.run_name.function_name]
                    = r.real_accumulated_time / double(r.iterations);
    }
};

} // namespace benchratio

#if defined(__linux__)
#include <malloc.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Memory of the process for the peak lines: the resident set and its peak since the last
// reset (Linux: VmRSS, VmHWM, reset through /proc/self/clear_refs). Freed memory is given
// back to the system first, so that a measurement starts from what is really in use.
namespace benchmem {

inline long long statusKb(const char *key)
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            kb = std::atoll(line + n + 1);
    std::fclose(f);
    return kb;
}

// Starts a measurement; false when the system cannot reset the peak.
inline bool resetPeak()
{
#if defined(__linux__)
    malloc_trim(0);
#endif
    std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

inline double residentMb() { return statusKb("VmRSS") / 1024.0; }
inline double peakMb() { return statusKb("VmHWM") / 1024.0; }

// The peak above the resident set at the start while `work` runs, in megabytes; -1 when
// it cannot be measured.
template <typename Work>
double extraPeakMb(Work work)
{
    if (!resetPeak())
        return -1;
    const double before = residentMb();
    work();
    return peakMb() - before;
}

} // namespace benchmem
