// fastest.h: the fastest repetition of every benchmark, and a main that prints a table from it.
//
// The machine's other load only ever adds time, so the fastest of the repetitions is the figure
// to compare; memcpy runs of the same bytes in the same process give the bandwidth floor.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct best_run {
    double sec;                              // fastest repetition, real time
    std::map<std::string, double> counters;  // the run's counters, as set by the benchmark
    double counter(const char* name) const { return counters.count(name) ? counters.at(name) : 0; }
};
using best_runs = std::map<std::string, best_run>;  // by "function/args"

// Shows the aggregates only, and keeps the fastest repetition of every benchmark.
class fastest_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> aggregates;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate) {
                aggregates.push_back(r);
                continue;
            }
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name + "/" + r.run_name.args;
            const double sec = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            best_run b{sec, {}};
            for (const auto& [k, c] : r.counters) b.counters[k] = c.value;
            auto [it, fresh] = best_.try_emplace(name, b);
            if (!fresh) it->second.sec = std::min(it->second.sec, sec);
        }
        if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
    }
    const best_runs& best() const { return best_; }

private:
    best_runs best_;
};

// Fastest memcpy time by byte count, from the runs whose name starts with "copy".
inline std::map<double, double> memcpy_seconds(const best_runs& best)
{
    std::map<double, double> sec;
    for (const auto& [name, b] : best)
        if (name.rfind("copy", 0) == 0) sec[b.counter("bytes")] = b.sec;
    return sec;
}

// GB/s of a run that moved its "bytes" counter, and of memcpy moving the same bytes (0 when that
// size was not copied).
struct rates {
    double gbs, memcpy_gbs;
};
inline rates rates_of(const best_run& b, const std::map<double, double>& memcpy_sec)
{
    const double bytes = b.counter("bytes");
    const auto m = memcpy_sec.find(bytes);
    return {bytes / b.sec * 1e-9, m == memcpy_sec.end() ? 0 : bytes / m->second * 1e-9};
}

// Runs the benchmarks, then print_table(best) over their fastest repetitions.
template <class Table>
int main_with_table(int argc, char** argv, Table print_table)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fastest_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter.best());
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
