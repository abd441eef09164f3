// The site simulator as a program: tessaril-sim [fault switches] [port]. Port 0 or none picks a free one.
// Serves until killed. The fault switches let a user of the run command see failures on demand.
#include "TessarilSim.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

const char* const kUsage =
    "usage: tessaril-sim [fault switches] [port]\n"
    "Serves the Tessaril site and the alternate image server on 127.0.0.1:port (0 or none: a free port).\n"
    "\n"
    "Fault switches, each for the requests that MATCH selects (repeat a switch for more rules):\n"
    "  --not-found=MATCH           answer 404\n"
    "  --server-error=MATCH        answer 500\n"
    "  --redirect=MATCH            answer 302 to the site's home page\n"
    "  --no-content-length=MATCH   send the body in chunks, without Content-Length\n"
    "  --connection-close=MATCH    close the connection after the response\n"
    "  --cut-body=MATCH            promise the whole body, send half of it and close the connection\n"
    "  --stall-body=MATCH          send half of the body, then wait before the rest\n"
    "  --delay-headers=MATCH       wait before answering\n"
    "  --delay-ms=MS               the wait of the stall and delay switches after it (default 30000)\n"
    "  --picture-faults            three listed cards of every set get no picture from the image handler:\n"
    "                              a 404, an empty body and an HTML body\n"
    "\n"
    "MATCH is one of:\n"
    "  set:SET    the text-spoiler and compact-spoiler pages of a set, by its code or its name (WA1)\n"
    "  card:ID    the card picture of a multiverse id on the Tessaril site's image handler\n"
    "  TEXT       any request whose path and query, as sent, contain TEXT (output=compact, /ruv/cards/)\n"
    "A switch applies to every request it selects; MATCH@N applies it to the first N only.\n"
    "\n"
    "Examples:\n"
    "  tessaril-sim --server-error=set:WA1@1     the retry prompt once for Warden's Arsenal, then it loads\n"
    "  tessaril-sim --stall-body=set:WA1         Warden's Arsenal hangs: try Cancel Download\n"
    "  tessaril-sim --cut-body=output=compact@1  a compact spoiler cut short once\n"
    "  tessaril-sim --picture-faults             Download Card Images stops at a card of the set\n";

struct Switch
{
    const char* name;
    tsim::Fault fault;
};
const Switch kSwitches[] = {
    {"--not-found=", tsim::Fault::NotFound},
    {"--server-error=", tsim::Fault::ServerError},
    {"--redirect=", tsim::Fault::Redirect},
    {"--no-content-length=", tsim::Fault::NoContentLength},
    {"--connection-close=", tsim::Fault::ConnectionClose},
    {"--cut-body=", tsim::Fault::CutBody},
    {"--stall-body=", tsim::Fault::StallBody},
    {"--delay-headers=", tsim::Fault::DelayHeaders},
};

// A set name as an HTML form writes a query value; the set pages carry it between '["' and '"]'.
std::string FormEncode(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
    {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '_' || c == '.')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The text a rule looks for in the request, or "" when MATCH names nothing the site has.
std::string MatchText(const std::string& match)
{
    if (match.rfind("set:", 0) == 0)
    {
        const std::string set = match.substr(4);
        const tsim::SimSet* s = tsim::SimModel::Get().FindSetByCode(set);
        if (!s)
            s = tsim::SimModel::Get().FindSet(set);
        return s ? "set=[\"" + FormEncode(s->name) + "\"]" : std::string();
    }
    if (match.rfind("card:", 0) == 0)
    {
        const std::string id = match.substr(5);
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return {};
        return "multiverseid=" + id + "&type=card";
    }
    return match;
}

bool ParseSwitch(const char* arg, int delayMs, tsim::FaultRule& rule)
{
    for (const Switch& s : kSwitches)
    {
        const size_t n = std::strlen(s.name);
        if (std::strncmp(arg, s.name, n) != 0)
            continue;
        std::string match = arg + n;
        rule.fault = s.fault;
        rule.times = -1;
        rule.delayMs = delayMs;
        const size_t at = match.rfind('@');
        if (at != std::string::npos && at + 1 < match.size() &&
            match.find_first_not_of("0123456789", at + 1) == std::string::npos)
        {
            rule.times = std::atoi(match.c_str() + at + 1);
            match.resize(at);
        }
        rule.pathContains = MatchText(match);
        return !rule.pathContains.empty() && rule.times != 0;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins for the JPEG writer
    int port = 0, delayMs = 30000;
    bool pictureFaults = false;
    std::vector<tsim::FaultRule> rules;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        tsim::FaultRule rule;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--picture-faults") == 0)
            pictureFaults = true;
        else if (std::strncmp(arg, "--delay-ms=", 11) == 0 && std::atoi(arg + 11) >= 0)
            delayMs = std::atoi(arg + 11);
        else if (ParseSwitch(arg, delayMs, rule))
            rules.push_back(rule);
        else if (arg[0] != '-' && std::strspn(arg, "0123456789") == std::strlen(arg) &&
                 std::atoi(arg) <= 65535)
            port = std::atoi(arg);
        else
        {
            std::fprintf(stderr, "tessaril-sim: cannot use '%s' (no such switch, set or port; see --help)\n",
                         arg);
            return 2;
        }
    }
    tsim::Server server;
    if (!server.Start(port))
    {
        std::fprintf(stderr, "tessaril-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    for (const tsim::FaultRule& rule : rules)
    {
        server.AddFault(rule);
        std::printf("fault: requests containing %s%s\n", rule.pathContains.c_str(),
                    rule.times > 0 ? (", the first " + std::to_string(rule.times)).c_str() : "");
    }
    if (pictureFaults)
    {
        server.SetPictureFaults(true);
        std::printf("fault: the picture faults of every set\n");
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
