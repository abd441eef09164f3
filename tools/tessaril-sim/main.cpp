// The site simulator as a program: tessaril-sim [port]. Port 0 or none picks a free one. Serves until killed.
#include "TessarilSim.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins for the JPEG writer
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    if (port < 0 || port > 65535)
    {
        std::fprintf(stderr, "usage: tessaril-sim [port]\n");
        return 2;
    }
    tsim::Server server;
    if (!server.Start(port))
    {
        std::fprintf(stderr, "tessaril-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
