// Named parameters: binding cost per parameter stays the same as their number grows (the
// names are written in another case than the keys, so every one is found without case).
// Prints "named_params_linear ratio VALUE": time per parameter with 4000 of them / with 1000
// (1 when linear).

#include <host/db/connection.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

std::map<int, double> g_perParameter;

void BM_NamedParams(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    auto conn = hostdb::Connection::openServer(dir.path());
    QStringList names;
    QVariantMap values;
    for (int i = 0; i < n; ++i) {
        names << QStringLiteral(":P%1").arg(i);
        values.insert(QStringLiteral("p%1").arg(i), i);
    }
    const QString sql = QStringLiteral("select count(*) from (select 1 x) where x in (")
        + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    for (auto _ : state) {
        const hostdb::QueryResult r = conn->query(sql, hostdb::Params(values));
        if (!r.ok())
            state.SkipWithError(qPrintable(r.result.engineMessage));
        benchmark::DoNotOptimize(r.rows);
    }
    state.counters["per_parameter_ns"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NamedParams)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const std::string name = r.benchmark_name();
                const int n = std::stoi(name.substr(name.find('/') + 1));
                g_perParameter[n] = r.GetAdjustedRealTime() / n;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_perParameter.count(1000) && g_perParameter.count(4000) && g_perParameter[1000] > 0)
        std::printf("named_params_linear ratio %.4f\n", g_perParameter[4000] / g_perParameter[1000]);
    return 0;
}
