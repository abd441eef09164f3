// MD5Digest against OpenSSL's MD5 over 256 MB; prints MB/s of both and, last, md5_ratio=<ours / OpenSSL>.
#include "util/Md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr size_t kSize = size_t(256) << 20;

const std::vector<unsigned char>& Data()
{
    // A function-local static, so the buffer is filled once, on the first call, and both
    // benchmarks hash the same bytes.
    static std::vector<unsigned char> data = []
    {
        std::vector<unsigned char> d(kSize);
        uint32_t x = 2463534242u;
        for (unsigned char& b : d)
        {
            // A 32-bit xorshift step; each byte takes the low 8 bits of the state, giving the same
            // input on every run.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        return d;
    }();
    return data;
}

void BM_Ours(benchmark::State& state)
{
    const auto& data = Data();
    unsigned char digest[16];
    for (auto _ : state)
    {
        // The length is narrowed to uint32_t; 268,435,456 is below 2^32.
        MD5Digest(data.data(), uint32_t(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    // The byte count lets the library report each run's throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_OpenSsl(benchmark::State& state)
{
    const auto& data = Data();
    unsigned char digest[16];
    for (auto _ : state)
    {
        EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_seconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the input before any timing, so the fill is not charged to the first benchmark.
    Data();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // operator[] yields 0 for a benchmark that did not run, which the checks below test for.
    const double ours = collector.m_seconds["BM_Ours"];
    const double ssl = collector.m_seconds["BM_OpenSsl"];
    const double mb = double(kSize) / 1e6;
    if (ours > 0 && ssl > 0)
        std::printf("MD5 over %.0f MB: ours %.0f MB/s, OpenSSL %.0f MB/s\n", mb, mb / ours, mb / ssl);
    // A ratio of times, so above 1 means ours is slower; for example, 0.6 s against 0.4 s prints
    // 1.50.
    std::printf("md5_ratio=%.2f\n", ssl > 0 ? ours / ssl : 0.0);
    benchmark::Shutdown();
    return 0;
}
