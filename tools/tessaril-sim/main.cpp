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
// Written only by OnSignal and read by the wait loop in main; a volatile std::sig_atomic_t is the
// type a signal handler may set and the interrupted code may then read.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

// Printed by --help and -h, and pointed to by the error message for an argument main cannot use.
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
    "  --picture-shape=SHAPE:MATCH the Tessaril site's image handler (/Handlers/Image.ashx) serves a\n"
    "                              hostile picture of SHAPE (below) for the card pictures MATCH selects:\n"
    "                              card:ID, or set:SET for every picture of the set; the alternate image\n"
    "                              server's pictures (/ruv/cards/) stay as they are\n"
    "\n"
    "MATCH is one of:\n"
    "  set:SET    the text-spoiler and compact-spoiler pages of a set, by its code or its name (WA1)\n"
    "             a name with spaces goes in one argument: quote the whole switch\n"
    "  card:ID    the card picture of a multiverse id on the Tessaril site's image handler\n"
    "  TEXT       any request whose path and query, as sent, contain TEXT (output=compact, /ruv/cards/)\n"
    "A switch applies to every request it selects; MATCH@N applies it to the first N only.\n"
    "\n"
    "SHAPE is one of (the first --picture-shape that selects a picture wins; the picture faults keep "
    "theirs):\n"
    "  comments           a card picture after 160,000 empty comment segments\n"
    "  arithmetic         a card picture in arithmetic coding\n"
    "  many-scans         a progressive card picture in 33 scans\n"
    "  hidden-scans       4096 x 4096 grey in 4,000 scans, all but six of them inside FF F0 segments\n"
    "  hidden-arithmetic  an arithmetic card picture whose frame and DAC sit inside FF F0 segments\n"
    "  cut-short          the first half of a card picture, then an end marker\n"
    "  huge               a sound 4096 x 4096 picture that takes most of a second to decode\n"
    "\n"
    "Examples:\n"
    "  tessaril-sim --server-error=set:WA1@1     the retry prompt once for Warden's Arsenal, then it loads\n"
    "  tessaril-sim --stall-body=set:WA1         Warden's Arsenal hangs: try Cancel Download\n"
    "  tessaril-sim --cut-body=output=compact@1  a compact spoiler cut short once\n"
    "  tessaril-sim --picture-faults             Download Card Images stops at a card of the set\n"
    "  tessaril-sim --picture-shape=hidden-scans:set:WA1   every picture of Warden's Arsenal is refused\n"
    "  tessaril-sim --picture-shape=huge:set:WA1           slow pictures: try Cancel Download\n"
    "  tessaril-sim '--stall-body=set:Sandspire Tales'     Sandspire Tales hangs, named with its spaces\n";

struct Switch
{
    const char* name;
    tsim::Fault fault;
};
// Each name includes its '=', so ParseSwitch can compare the start of an argument with it and take
// what follows as MATCH; --delay-ms, --picture-faults and --picture-shape are handled in main
// instead.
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

struct ShapeName
{
    const char* name;
    tsim::PictureShape shape;
};
// Read by ParseShape to turn SHAPE into a value, and by ShapeNameOf to name a shape again in the
// startup lines.
const ShapeName kShapes[] = {
    {"comments", tsim::PictureShape::Comments},
    {"arithmetic", tsim::PictureShape::Arithmetic},
    {"many-scans", tsim::PictureShape::ManyScans},
    {"hidden-scans", tsim::PictureShape::HiddenScans},
    {"hidden-arithmetic", tsim::PictureShape::HiddenArithmetic},
    {"cut-short", tsim::PictureShape::CutShort},
    {"huge", tsim::PictureShape::Huge},
};

// The reverse of the kShapes lookup, used only for main's printed summary; a shape missing from
// the table prints as "".
const char* ShapeNameOf(tsim::PictureShape shape)
{
    for (const ShapeName& s : kShapes)
        if (s.shape == shape)
            return s.name;
    return "";
}

// The set of set:SET, by its code or its name.
const tsim::SimSet* FindSet(const std::string& set)
{
    // The code is tried before the name, so a set whose name equals another set's code is never
    // found by that name.
    const tsim::SimSet* s = tsim::SimModel::Get().FindSetByCode(set);
    return s ? s : tsim::SimModel::Get().FindSet(set);
}

// The digits of card:ID, or "" when MATCH is no such form.
std::string CardId(const std::string& match)
{
    // rfind(prefix, 0) == 0 is a starts-with test.
    const std::string id = match.rfind("card:", 0) == 0 ? match.substr(5) : std::string();
    // An empty id also passes the digit test (npos), so a MATCH without "card:", a bare "card:"
    // and "card:12a" all give "".
    return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
}

// A set name as an HTML form writes a query value; the set pages carry it between '["' and '"]'.
std::string FormEncode(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
    {
        // Letters, digits, '-', '_' and '.' are kept; a space becomes '+' and every other byte
        // becomes %XX, so "Warden's Arsenal" becomes "Warden%27s+Arsenal".
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '_' || c == '.')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            char hex[4];
            // Four bytes hold '%', two upper-case hex digits and the terminator; reading through
            // unsigned char keeps bytes above 127 to two digits.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The text a rule looks for in the request, or "" when MATCH names nothing the site has.
std::string MatchText(const std::string& match)
{
    // set:SET is matched through the set's name, not its code, so set:WA1 and the set's full name
    // produce the same text, e.g. set=["Warden%27s+Arsenal"].
    if (match.rfind("set:", 0) == 0)
    {
        const tsim::SimSet* s = FindSet(match.substr(4));
        return s ? "set=[\"" + FormEncode(s->name) + "\"]" : std::string();
    }
    if (match.rfind("card:", 0) == 0)
    {
        const std::string id = CardId(match);
        // The id is not checked against the model here, unlike in ParseShape, so a fault rule can
        // name a card the site lacks.
        return id.empty() ? std::string() : "multiverseid=" + id + "&type=card";
    }
    // Any other MATCH is used as typed, so an empty MATCH gives "" and the switch is refused.
    return match;
}

// Returns false both when arg is no fault switch and when its MATCH selects nothing, so main then
// tries the remaining forms and finally reports the argument.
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
        // The delay in force when this switch is read, so --delay-ms changes only the switches
        // that come after it.
        rule.delayMs = delayMs;
        // Only the last '@' counts, and only when all digits follow it: "set:WA1@1" gives times 1
        // and MATCH "set:WA1", while "a@b" or a trailing '@' stay part of the text.
        const size_t at = match.rfind('@');
        if (at != std::string::npos && at + 1 < match.size() &&
            match.find_first_not_of("0123456789", at + 1) == std::string::npos)
        {
            rule.times = std::atoi(match.c_str() + at + 1);
            match.resize(at);
        }
        rule.pathContains = MatchText(match);
        // A rule for zero requests (MATCH@0) is refused, like a MATCH that names nothing.
        return !rule.pathContains.empty() && rule.times != 0;
    }
    return false;
}

// SHAPE:MATCH; MATCH names a set the site has or an id it knows.
bool ParseShape(const std::string& value, tsim::PictureShapeRule& rule)
{
    // With no colon the whole value is the shape name and MATCH is empty, which the card branch
    // then refuses.
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon),
                      match = colon == std::string::npos ? "" : value.substr(colon + 1);
    const ShapeName* shape = nullptr;
    for (const ShapeName& s : kShapes)
        if (name == s.name)
            shape = &s;
    if (!shape)
        return false;
    rule.shape = shape->shape;
    // Only set: and card: forms are accepted here; plain TEXT fails in the card branch because
    // CardId gives "".
    if (match.rfind("set:", 0) == 0)
    {
        const tsim::SimSet* s = FindSet(match.substr(4));
        rule.setCode = s ? s->code : std::string();
        return s != nullptr;
    }
    const std::string id = CardId(match);
    tsim::SimModel::IdInfo info;
    // At most nine digits keep the id inside int range for atoi; the id must also be one the model
    // knows.
    if (id.empty() || id.size() > 9 || !tsim::SimModel::Get().FindId(std::atoi(id.c_str()), info))
        return false;
    rule.multiverseId = std::atoi(id.c_str());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins for the JPEG writer
    // Any --delay-ms switch replaces the 30000 ms default for the switches that follow it.
    int port = 0, delayMs = 30000;
    bool pictureFaults = false;
    std::vector<tsim::FaultRule> rules;
    std::vector<tsim::PictureShapeRule> shapes;
    // Arguments are read in order, and the first one that fits no form ends the program with
    // status 2 before the server starts.
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        tsim::FaultRule rule;
        tsim::PictureShapeRule shape;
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
        else if (std::strncmp(arg, "--picture-shape=", 16) == 0 && ParseShape(arg + 16, shape))
            shapes.push_back(shape);
        else if (arg[0] != '-' && std::strspn(arg, "0123456789") == std::strlen(arg) &&
                 std::atoi(arg) <= 65535)
            port = std::atoi(arg);
        else
        {
            std::fprintf(
                stderr,
                "tessaril-sim: cannot use '%s' (no such switch, shape, set, card or port; see --help)\n",
                arg);
            return 2;
        }
    }
    tsim::Server server;
    // Fault and shape rules are added only after a successful Start; if binding fails, the program
    // exits with status 1.
    if (!server.Start(port))
    {
        std::fprintf(stderr, "tessaril-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // Rules are added in argument order, which decides which --picture-shape wins when two select
    // the same picture.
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
    for (const tsim::PictureShapeRule& shape : shapes)
    {
        server.AddPictureShape(shape);
        std::printf("shape: %s for %s\n", ShapeNameOf(shape.shape),
                    shape.multiverseId ? ("the picture of card " + std::to_string(shape.multiverseId)).c_str()
                                       : ("every picture of set " + shape.setCode).c_str());
    }
    // Port() reports the port actually bound, which with port 0 is the ephemeral one; the flush
    // lets a parent process reading stdout through a pipe see this line at once.
    std::printf("listening on 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    // Built now, while the program starts, rather than at the first picture (the huge one takes a second).
    for (const tsim::PictureShapeRule& shape : shapes)
        tsim::Server::PictureShapeJpeg(shape.shape);
    // The handlers are installed only after startup, so a SIGINT or SIGTERM while the shapes are
    // being built still ends the process the default way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The handler only sets the flag and the server serves on its own threads, so this thread just
    // checks the flag every 100 ms.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stops the server's threads before main returns and the server and the application object are
    // destroyed.
    server.Stop();
    return 0;
}
