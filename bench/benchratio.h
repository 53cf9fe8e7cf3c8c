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
