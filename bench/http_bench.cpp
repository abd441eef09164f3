// The HTTP client against the curl program: 1,000 pages of 50 KB from the site simulator, one thread, one
// keep-alive session, both through the simulator as proxy. Prints both times and their ratio.
#include "util/HttpClient.h"

#include "KestrelonConfig.h"
#include "TessarilSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace
{
// Each page is requested with size=51200, so one run fetches 1,000 × 50 KB, about 50 MB.
constexpr int kPages = 1000;
constexpr int kPageSize = 51200;

// Set in main before RunSpecifiedBenchmarks, because BM_CurlProgram dereferences it to build its
// proxy argument.
tsim::Server* g_pServer = nullptr;
QString g_strCurlConfig;
// Starting at 1e9 lets the first finished run replace it; if every repetition fails, it stays at
// 1e9 seconds.
double g_dBestClient = 1e9;
double g_dBestCurl = 1e9;

std::string PageUrl(int n)
{
    // Needs KESTRELON_SITE_HOST to be a string literal so the two literals join; PageUrl(3) ends
    // in "/bench/page?n=3&size=51200".
    return "http://" KESTRELON_SITE_HOST "/bench/page?n=" + std::to_string(n) +
           "&size=" + std::to_string(kPageSize);
}

// Passing n to DoNotOptimize keeps the callback's work from being dropped, so its cost stays in
// the client's time.
void OnSize(void*, int n)
{
    benchmark::DoNotOptimize(n);
}

void OnProgress(void*, int n)
{
    benchmark::DoNotOptimize(n);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ClientGetText(benchmark::State& state)
{
    CHttpClient* pClient = GetHttpClient();
    pClient->SetCallbacks(OnSize, OnProgress);
    std::vector<QString> urls;
    for (int i = 0; i < kPages; ++i)
        urls.push_back(QString::fromStdString(PageUrl(i)));
    for (auto _ : state)
    {
        // Closing before the clock starts puts connection setup inside the timed loop.
        pClient->Close(); // each run opens its own session, as curl does
        const auto start = std::chrono::steady_clock::now();
        long long nBytes = 0;
        for (const QString& strUrl : urls)
        {
            int nStatus = 0;
            const std::string strPage = pClient->GetText(strUrl, nStatus, QString(), nullptr, 5000);
            // Any status other than 200 ends this repetition without updating the best time.
            if (nStatus != 200)
            {
                state.SkipWithError("a page failed");
                return;
            }
            nBytes += qsizetype(strPage.size());
        }
        const double dTime = Seconds(start);
        // UseManualTime makes this figure the reported time, excluding URL building and Close.
        state.SetIterationTime(dTime);
        g_dBestClient = std::min(g_dBestClient, dTime);
        state.counters["bytes"] = double(nBytes);
    }
}

void BM_CurlProgram(benchmark::State& state)
{
    // curl reads all 1,000 URLs from the config file in one process. --fail makes an HTTP error a
    // nonzero exit.
    const std::string strCommand = "curl -s --fail --proxy " + g_pServer->ProxyUrl() + " --config '" +
                                   g_strCurlConfig.toStdString() + "'";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the curl process.
        if (std::system(strCommand.c_str()) != 0)
        {
            state.SkipWithError("curl failed");
            return;
        }
        const double dTime = Seconds(start);
        state.SetIterationTime(dTime);
        g_dBestCurl = std::min(g_dBestCurl, dTime);
    }
}

// Iterations(1) with Repetitions(5) runs each loop body once per repetition, five times, and keeps
// the best.
BENCHMARK(BM_ClientGetText)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlProgram)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tsim::Server server;
    if (!server.Start())
    {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    g_pServer = &server;
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    // Clearing both spellings keeps the site host from being exempted from the proxy.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    QTemporaryDir dir;
    g_strCurlConfig = dir.filePath("urls.conf");
    {
        std::ofstream config(g_strCurlConfig.toStdString());
        for (int i = 0; i < kPages; ++i)
            config << "url = \"" << PageUrl(i) << "\"\noutput = \"/dev/null\"\n";
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GetHttpClient()->Close();
    server.Stop();

    std::printf("client_best_ms=%.1f\n", g_dBestClient * 1000);
    std::printf("curl_best_ms=%.1f\n", g_dBestCurl * 1000);
    // Above 1 means the client was slower: 1200 ms against 1000 ms prints 1.200.
    std::printf("http_ratio=%.3f\n", g_dBestClient / g_dBestCurl);
    return 0;
}
