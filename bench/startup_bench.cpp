// Start-up: process start to the window shown, offscreen, for Kestrelon and for a minimal Qt dialog
// program started the same way, alternately in one run. Prints min and median of each and, last,
// startup_ratio=<median ours / median minimal>.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
long long Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Milliseconds from spawning the program to its window's first paint, and the processor time it used
// (user and system, which a loaded machine disturbs less); negative on failure.
double RunOnce(const std::string& program, const std::vector<std::string>& env, double* cpu = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const long long start = Now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0)
    {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    ssize_t n;
    while (text.size() < 4096 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (cpu)
        *cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    long long shown = 0;
    if (std::sscanf(text.c_str(), "shown %lld", &shown) != 1)
        return -1;
    return double(shown - start) / 1e6;
}

void Report(const char* name, std::vector<double> times, double& median)
{
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    std::printf("%-10s min %7.1f ms   median %7.1f ms   (%zu runs)\n", name, times.front(), median,
                times.size());
}
} // namespace

int main(int argc, char** argv)
{
    const std::string dir = [&]
    {
        std::string self = argv[0];
        const size_t slash = self.rfind('/');
        return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    }();
    const std::string ours = dir + "/bench_startup_kestrelon";
    const std::string minimal = dir + "/bench_startup_minimal";
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;

    // Both start offscreen with a settings folder of their own, nothing else inherited but the paths.
    char tmpl[] = "/tmp/kestrelon-startup-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home)
        return 1;
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", std::string("HOME=") + home,
                                    std::string("XDG_CONFIG_HOME=") + home,
                                    std::string("XDG_RUNTIME_DIR=") + home};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);

    // One warm-up each, so both start from a warm file cache.
    if (RunOnce(ours, env) < 0 || RunOnce(minimal, env) < 0)
    {
        std::fprintf(stderr, "a start-up program did not show its window\n");
        return 1;
    }
    std::vector<double> oursTimes, minimalTimes, oursCpu, minimalCpu;
    for (int i = 0; i < runs; ++i)
    {
        double cpu = 0;
        oursTimes.push_back(RunOnce(ours, env, &cpu));
        oursCpu.push_back(cpu);
        minimalTimes.push_back(RunOnce(minimal, env, &cpu));
        minimalCpu.push_back(cpu);
    }
    std::string cleanup = std::string("rm -rf '") + home + "'";
    (void)std::system(cleanup.c_str());
    double oursMedian = 0, minimalMedian = 0, oursCpuMedian = 0, minimalCpuMedian = 0;
    std::printf("processor time (user + system):\n");
    Report("kestrelon", oursCpu, oursCpuMedian);
    Report("minimal", minimalCpu, minimalCpuMedian);
    std::printf("startup_cpu_ratio=%.2f\n", oursCpuMedian / minimalCpuMedian);
    std::printf("process start to the window shown:\n");
    Report("kestrelon", oursTimes, oursMedian);
    Report("minimal", minimalTimes, minimalMedian);
    std::printf("startup_ratio=%.2f\n", oursMedian / minimalMedian);
    return 0;
}
