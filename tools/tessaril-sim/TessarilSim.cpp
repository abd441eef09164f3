/*
 * Runs a local HTTP server that stands in for the card site and its image server. It answers only
 * requests formed exactly as the program forms them, and gives the site's 404 page for anything
 * else. Handle is the single entry: it takes the host from a proxy target or the Host header, logs
 * the request, and looks up test-set bodies and fault rules under one mutex. It then routes to
 * SiteBody or ImageServerBody and lets the chosen fault decide how the response is written.
 * Generated pages and pictures are cached by key in Impl, so each is built once. The Server
 * methods that tests call to configure it take the same mutex, and Stop wakes any sleeping handler
 * before it joins the listener thread.
 */
#include "TessarilSim.h"

#include "KestrelonConfig.h"
#include "SimImages.h"
#include "SimJpegShapes.h"
#include "SimPages.h"

#include <httplib.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace tsim
{

namespace
{

// The site's display settings, as its pages want them in the Cookie header.
const char* const kDisplaySettingsCookie =
    "UzcuXxmtfqadCqrcfxxf=7=9&9=89&0=1&01=3&0=62&4=0&5=1&6=15&7=0&8=1&9=1&10=19&11=7&12=8&15=1&16=0&13=";

// One response ready to send: status, Content-Type and the raw bytes. It is shared as a const
// pointer, so the cache, the test-set bodies and streaming lambdas can all hold it while a request
// is served.
struct Body
{
    int status = 200;
    std::string contentType;
    std::string bytes;
};
using BodyPtr = std::shared_ptr<const Body>;

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which would
    // otherwise be negative chars.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string PercentDecode(const std::string& s, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const char c = s[i];
        // A "%" counts only with two hex digits after it. A trailing "%4" or a "%zz" is copied as
        // it stands. The bound keeps s[i + 2] inside the string.
        if (c == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])))
        {
            // Two hex digits always give 0..255, so the cast to char loses nothing. For example,
            // "%2B" becomes "+", and that "+" is not turned into a space because the loop has
            // already moved past it.
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else if (c == '+' && plusIsSpace)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Percent-decoded bytes are UTF-8 when they read as UTF-8, else Latin-1 (the form encoder writes one byte
// per character below U+0100).
std::string AsUtf8(const std::string& bytes)
{
    // For example, "%E9" decodes to the lone byte 0xE9. That byte is not valid UTF-8, so it is
    // read as Latin-1 and comes back as the UTF-8 pair C3 A9.
    QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString s = QString::fromUtf8(raw);
    if (s.contains(QChar::ReplacementCharacter))
        s = QString::fromLatin1(raw);
    return s.toUtf8().toStdString();
}

// A query's parameters, decoded. A name given twice, or an item without "=", makes the query malformed.
struct Query
{
    // Names mapped to their decoded UTF-8 values; this is what the route checks compare against.
    std::map<std::string, std::string> values;
    // The undecoded value, kept so that SiteBody can require the exact encoding the program
    // writes, and not just an equal decoded text.
    std::map<std::string, std::string> raw; // as sent
    bool wellFormed = true;

    // True when the query has exactly these names, each once.
    bool Exactly(std::initializer_list<const char*> names) const
    {
        // A malformed query fails every check. Comparing sizes first means an extra parameter
        // fails even when all the wanted ones are present.
        if (!wellFormed || values.size() != names.size())
            return false;
        for (const char* n : names)
            if (!values.count(n))
                return false;
        return true;
    }
    std::string operator[](const char* name) const
    {
        auto it = values.find(name);
        // An absent name reads as an empty string. Callers that must tell absent from empty use
        // values.count.
        return it == values.end() ? std::string() : it->second;
    }
};

Query ParseQuery(const std::string& query)
{
    Query q;
    size_t pos = 0;
    // An empty query yields no items and stays well formed. Otherwise every "&"-separated item is
    // read, including an empty one after a trailing "&". So "a=1&" is malformed, because its last
    // item has no "=".
    while (!query.empty() && pos <= query.size())
    {
        size_t end = query.find('&', pos);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(pos, end - pos);
        const size_t eq = item.find('=');
        // "=1" (empty name) and "flag" (no "=") both mark the query malformed. An empty value such
        // as "a=" is allowed.
        if (eq == std::string::npos || eq == 0)
            q.wellFormed = false;
        else if (!q.values.emplace(item.substr(0, eq), AsUtf8(PercentDecode(item.substr(eq + 1), true)))
                      .second)
            q.wellFormed = false;
        else
            q.raw.emplace(item.substr(0, eq), item.substr(eq + 1));
        // Stepping past the "&" can reach size() + 1, which ends the loop after the last item.
        pos = end + 1;
    }
    return q;
}

// What an HTML form makes of a query value (form) or what the image server's paths hold (path): letters,
// digits and "-_." stay, a space is "+" (form) or "%20" (path), "~" stays in a path, the rest is "%XX".
std::string Encode(const std::string& s, bool form)
{
    std::string out;
    for (unsigned char c : s)
    {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '_' || c == '.' || (c == '~' && !form))
            out += static_cast<char>(c);
        else if (c == ' ' && form)
            out += '+';
        else
        {
            char hex[4];
            // Uppercase hex in three characters plus the terminator. For example, a form-encoded
            // "Dark & Ice" becomes "Dark+%26+Ice", and "~" becomes "%7E" in a form but stays "~"
            // in a path.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A number as the program writes one ("%d" or an id from a link): decimal digits, no sign, no leading zero.
int ToInt(const std::string& s)
{
    // The ten-digit cap keeps stoll from overflowing. "007", "-1", "+5" and "" all give -1, which
    // callers treat as invalid.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos ||
        (s[0] == '0' && s.size() > 1))
        return -1;
    const long long v = std::stoll(s);
    // "2147483648" passes the digit check but exceeds INT_MAX, so it is rejected here.
    return v > 2147483647 ? -1 : static_cast<int>(v);
}

BodyPtr Page(std::string html)
{
    // Every generated page is sent as UTF-8 HTML with status 200. Unknown ids reach Missing
    // instead.
    return std::make_shared<Body>(Body{200, "text/html; charset=utf-8", std::move(html)});
}

BodyPtr Missing()
{
    // Built once and shared by every 404 path, including the error handler and the NotFound fault.
    static const BodyPtr body = std::make_shared<Body>(Body{
        404, "text/html; charset=utf-8",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<html><body><h1>404 - File or directory not found."
        "</h1></body></html>\r\n"});
    return body;
}

const std::set<std::string>& ManaSymbolNames()
{
    // The symbol list's image names, and the few the pages use that the list lacks.
    static const std::set<std::string> names = {
        "W",  "U",  "B",  "R",  "G",  "WU",   "UB",  "BR",    "RG", "GW",    "WB",    "UR",      "BG",
        "RW", "GU", "2W", "2U", "2B", "2R",   "2G",  "WP",    "UP", "BP",    "RP",    "GP",      "P",
        "0",  "1",  "2",  "3",  "4",  "5",    "6",   "7",     "8",  "9",     "10",    "11",      "12",
        "13", "14", "15", "16", "X",  "snow", "tap", "untap", "20", "HalfW", "HalfR", "Infinity"};
    // SiteBody accepts a mana symbol request only when its name is in this set.
    return names;
}

// A shape's body, built on first use and kept: the large ones take up to a second to encode. A static
// starts once even when several requests ask for it at the same time.
BodyPtr ShapeBody(PictureShape shape)
{
    // A marker code of no known kind: the pieces a shape hides sit in segments of it.
    constexpr unsigned char kHideIn = 0xF0;
    // One more scan than the program decodes in a picture.
    constexpr int kTooManyScans = 33;
    const auto jpeg = [](std::string bytes) {
        return std::make_shared<const Body>(Body{200, "image/jpeg", std::move(bytes)});
    };
    // Each case holds its own function-local static. The language guarantees one initialisation
    // even under concurrent first calls, so a slow encode runs once and later requests share the
    // result.
    switch (shape)
    {
    case PictureShape::Comments:
    {
        // 640 KB of segments: a reader that keeps each one pays n squared for them.
        static const BodyPtr body = jpeg(WithEmptySegments(EncodeJpeg({}), 0xFE, 160000));
        return body;
    }
    case PictureShape::Arithmetic:
    {
        static const BodyPtr body = jpeg(EncodeJpeg({.arithmetic = true}));
        return body;
    }
    case PictureShape::ManyScans:
    {
        static const BodyPtr body = jpeg(EncodeJpeg({.scans = kTooManyScans}));
        return body;
    }
    case PictureShape::HiddenScans:
    {
        // Flat, so that each scan is a few bytes; a decoder that reads them all walks 16 million pixels
        // 4,000 times.
        static const BodyPtr body = jpeg(WithScans(EncodeJpeg({.width = 4096,
                                                               .height = 4096,
                                                               .components = 1,
                                                               .progressive = true,
                                                               .pixels = JpegPixels::Flat}),
                                                   4000, kHideIn));
        return body;
    }
    case PictureShape::HiddenArithmetic:
    {
        static const BodyPtr body = jpeg(WithFrameHidden(EncodeJpeg({.arithmetic = true}), kHideIn));
        return body;
    }
    case PictureShape::CutShort:
    {
        static const BodyPtr body = jpeg(CutInHalfWithEnd(EncodeJpeg({})));
        return body;
    }
    case PictureShape::Huge:
    {
        // Noise leaves the coder nothing to skip: 13 MB that take most of a second to decode.
        static const BodyPtr body = jpeg(EncodeJpeg({.width = 4096,
                                                     .height = 4096,
                                                     .quality = 90,
                                                     .progressive = true,
                                                     .pixels = JpegPixels::Noise}));
        return body;
    }
    }
    // A shape value not listed above is answered with the plain 404 body.
    return Missing();
}

bool IsPagePath(const std::string& path)
{
    // Only these paths require the display-settings cookie when a test-set body matches them.
    return path == "/Pages/Search/Default.aspx" || path == "/Pages/Card/Languages.aspx" ||
           path == "/Pages/Card/Details.aspx";
}

} // namespace

struct Server::Impl
{
    // Created by Start and reset by Stop. Its presence is how Stop knows there is something to
    // stop.
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex; // guards everything below
    // Tried in the order added; the first rule that matches and still has uses left applies to a
    // request.
    std::vector<FaultRule> faults;
    // Substring of the path and query mapped to a body, in insertion order; the first match
    // overrides all routing.
    std::vector<std::pair<std::string, BodyPtr>> bodies;
    std::vector<LoggedRequest> log;
    // Generated bodies by key, such as "card:12" or "lang:12:0". The Clear methods and Stop leave
    // it intact, so a body is built once per Server.
    std::unordered_map<std::string, BodyPtr> cache;
    bool pictureFaults = false;
    std::vector<PictureShapeRule> shapes;
    // Set by Stop and cleared by Start. Sleep's wait predicate reads it, so a delay ends as soon
    // as the server stops.
    bool stopping = false;
    std::condition_variable stopped;

    // Waits up to ms, or less when the server stops.
    void Sleep(int ms)
    {
        std::unique_lock lock(mutex);
        // Returns early when stopping is or becomes true. It also keeps the stall and delay faults
        // from holding up Stop's join.
        stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    BodyPtr Cached(const std::string& key, const std::function<BodyPtr()>& make)
    {
        {
            // The lookup and the insert take the lock separately, so make() runs unlocked and a
            // slow build does not block other requests.
            std::lock_guard lock(mutex);
            auto it = cache.find(key);
            if (it != cache.end())
                return it->second;
        }
        BodyPtr body = make();
        std::lock_guard lock(mutex);
        // When two requests build the same key at once, emplace keeps whichever was stored first,
        // so both callers return the same shared body.
        return cache.emplace(key, body).first->second;
    }

    BodyPtr ShapedPicture(int id, const SimModel::IdInfo& info);
    BodyPtr SiteBody(const std::string& path, const Query& q, bool cookie);
    BodyPtr ImageServerBody(const std::string& path, const std::string& query);
    void Handle(const httplib::Request& req, httplib::Response& res);
};

// The shape of the first rule that selects the picture of id; null when none does.
BodyPtr Server::Impl::ShapedPicture(int id, const SimModel::IdInfo& info)
{
    // A rule with a nonzero multiverseId matches that one id. A rule with 0 matches every id whose
    // set has the rule's setCode.
    std::optional<PictureShape> shape;
    {
        std::lock_guard lock(mutex);
        for (const PictureShapeRule& rule : shapes)
            if (rule.multiverseId != 0 ? rule.multiverseId == id : info.set && info.set->code == rule.setCode)
            {
                shape = rule.shape;
                break;
            }
    }
    return shape ? ShapeBody(*shape) : nullptr; // built outside the lock: it may take a second
}

// The site answers only the requests the program forms, exactly: the path, the parameter names, each once,
// and their values; pages only with the display-settings cookie. Anything else is an unknown request.
BodyPtr Server::Impl::SiteBody(const std::string& path, const Query& q, bool cookie)
{
    const SimModel& model = SimModel::Get();
    if (path == "/Pages/Search/Default.aspx")
    {
        // The text spoiler wants exactly output, method, set and special. The compact one wants
        // the same without method. Any extra or repeated parameter makes both false.
        const bool text = q.Exactly({"output", "method", "set", "special"}) && q["output"] == "spoiler" &&
                          q["method"] == "text";
        const bool compact = q.Exactly({"output", "set", "special"}) && q["output"] == "compact";
        const std::string set = q["set"];
        // The set value must be wrapped as ["..."]. At least 4 characters are needed for the
        // two-character opening and closing marks.
        if (!cookie || !(text || compact) || q["special"] != "true" || set.size() < 4 ||
            set.compare(0, 2, "[\"") != 0 || set.compare(set.size() - 2, 2, "\"]") != 0)
            return Missing();
        const std::string name = set.substr(2, set.size() - 4);
        const SimSet* s = model.FindSet(name);
        // An unknown name still gets a 200 page, since the site answers such a search with a page
        // of no results.
        if (!s) // a search the site runs, which finds nothing
            return Page(NoResultsPage(name));
        // The decoded name matched, but the raw text must be the form encoding of the model's name
        // between the literal brackets and quotes. For example, ["Dark+Ice"] is accepted, while
        // ["Dark%20Ice"], which decodes the same, gets a 404.
        if (q.raw.at("set") != "[\"" + Encode(s->name, true) + "\"]") // the name encoded otherwise
            return Missing();
        if (compact)
            return Cached("compact:" + s->code, [s] { return Page(CompactSpoilerPage(*s)); });
        return Cached("spoiler:" + s->code, [s] { return Page(TextSpoilerPage(*s)); });
    }
    if (path == "/Pages/Card/Languages.aspx" || path == "/Pages/Card/Details.aspx")
    {
        const bool languages = path == "/Pages/Card/Languages.aspx";
        // "page=" names the second page and later ones only.
        const bool form = languages ? q.Exactly({"multiverseid"}) ||
                                          (q.Exactly({"page", "multiverseid"}) && ToInt(q["page"]) > 0)
                                    : q.Exactly({"printed", "multiverseid"}) && q["printed"] == "true";
        const int id = ToInt(q["multiverseid"]);
        // Page defaults to 0, so "lang:12:0" and a later "lang:12:1" are separate cache entries.
        const int page = languages && q.values.count("page") ? ToInt(q["page"]) : 0;
        SimModel::IdInfo info;
        // FindId fills info, which holds the card and any translation that ToInt's id belongs to.
        if (!cookie || !form || id < 0 || !model.FindId(id, info))
            return Missing();
        const std::string key =
            (languages ? "lang:" : "details:") + std::to_string(id) + ":" + std::to_string(page);
        return Cached(key,
                      [=]
                      {
                          std::string html = languages ? LanguagePage(id, page) : DetailsPage(id);
                          // An empty page from the page builders is cached as the 404 body, so
                          // later requests for that id get a 404 without rebuilding.
                          return html.empty() ? Missing() : Page(std::move(html));
                      });
    }
    if (path == "/Handlers/Image.ashx")
    {
        if (q.Exactly({"multiverseid", "type"}) && q["type"] == "card")
        {
            const int id = ToInt(q["multiverseid"]);
            SimModel::IdInfo info;
            if (id < 0 || !model.FindId(id, info))
                return Missing();
            bool faults = false;
            {
                std::lock_guard lock(mutex);
                // The flag is copied under the lock so the switch below runs unlocked.
                faults = pictureFaults;
            }
            // Picture faults apply only to a card's own id, not a translation's. Picture::Jpeg
            // falls through to the normal picture.
            if (faults && !info.translation && id == info.card->id)
                switch (info.card->tessarilPicture)
                {
                case SimCard::Picture::NotFound:
                    return Missing();
                case SimCard::Picture::Empty:
                    return std::make_shared<Body>(Body{200, "image/jpeg", {}});
                case SimCard::Picture::NotJpeg:
                    return std::make_shared<Body>(
                        Body{200, "image/jpeg",
                             "<html><body><h2>Runtime Error</h2><p>An application error occurred on the "
                             "server.</p></body></html>\r\n"});
                case SimCard::Picture::Jpeg:
                    break;
                }
            // A matching shape rule overrides the normal picture, but not the faults above.
            if (BodyPtr shaped = ShapedPicture(id, info))
                return shaped;
            // A translation without its own image gets the shared card back, cached once under
            // "back".
            if (info.translation && !info.translation->hasImage)
                return Cached("back",
                              [] {
                                  return std::make_shared<Body>(Body{200, "image/jpeg", CardBackJpeg()});
                              });
            return Cached(
                "card:" + std::to_string(id),
                [id] {
                    // A picture of a fixed 223 by 310, generated from the id, so each id gets its
                    // own body.
                    return std::make_shared<Body>(Body{200, "image/jpeg", MakeCardJpeg(id, 223, 310)});
                });
        }
        std::string key;
        const std::string size = q["size"];
        if (q.Exactly({"type", "set", "size", "rarity"}) && q["type"] == "symbol")
        {
            const std::string rarity = q["rarity"];
            // A set symbol needs a known set code and a rarity of exactly one of C, U, R or M.
            if (!model.FindSetByCode(q["set"]) || rarity.size() != 1 ||
                std::string("CURM").find(rarity) == std::string::npos)
                return Missing();
            key = "set:" + q["set"] + ":" + rarity;
        }
        else if (q.Exactly({"size", "name", "type"}) && q["type"] == "symbol" &&
                 ManaSymbolNames().count(q["name"]))
            key = "mana:" + q["name"];
        else
            return Missing();
        // The edge depends on the size parameter and on whether the symbol is a mana or a set
        // symbol. Edge 0 ends in a 404. The cache key includes the size, so each size is generated
        // separately.
        const int edge = SymbolEdge(size, key.rfind("mana:", 0) == 0);
        if (edge == 0)
            return Missing();
        return Cached(key + ":" + size,
                      [key, edge] {
                          return std::make_shared<Body>(Body{200, "image/gif", MakeSymbolGif(key, edge)});
                      });
    }
    if (path == "/bench/page") // the simulator's own page for the client's tests and benchmarks
    {
        // Both parameters are optional: n defaults to 0 and size to 51200 bytes. A malformed value
        // gives -1 and so a 404, as does a size over 16 MiB.
        const int n = q.values.count("n") ? ToInt(q["n"]) : 0;
        const int size = q.values.count("size") ? ToInt(q["size"]) : 51200;
        if (n < 0 || size < 0 || size > 16 * 1024 * 1024)
            return Missing();
        return Cached("bench:" + std::to_string(n) + ":" + std::to_string(size),
                      [=] { return Page(BenchPage(n, static_cast<size_t>(size))); });
    }
    return Missing();
}

BodyPtr Server::Impl::ImageServerBody(const std::string& rawPath, const std::string& query)
{
    static const std::string prefix = "/ruv/cards/";
    // Any query string at all makes the request unknown.
    if (rawPath.rfind(prefix, 0) != 0 || !query.empty())
        return Missing();
    const std::string rel = PercentDecode(rawPath.substr(prefix.size()), false);
    const SimCard* card = nullptr;
    int id = 0;
    const size_t slash = rel.find('/');
    // After decoding, the path must hold a folder and a file name that the model knows. The raw
    // path must also equal both parts re-encoded in path form, so a space sent as "+" instead of
    // "%20" gets a 404.
    if (slash == std::string::npos || !SimModel::Get().FindImageServerFile(rel, card, id) ||
        rawPath != prefix + Encode(rel.substr(0, slash), false) + "/" + Encode(rel.substr(slash + 1), false))
        return Missing();
    const int w = card->imageWidth, h = card->imageHeight;
    return Cached("alt:" + rel,
                  [=] {
                      // Seeded with id + 7 rather than the id, and drawn at the card's own image
                      // size.
                      return std::make_shared<Body>(Body{200, "image/jpeg", MakeCardJpeg(id + 7, w, h)});
                  });
}

void Server::Impl::Handle(const httplib::Request& req, httplib::Response& res)
{
    // A proxy request names the host in its target; a direct one in the Host header.
    std::string pathWithQuery = req.target;
    std::string host;
    if (Lower(pathWithQuery.substr(0, 7)) == "http://")
    {
        const size_t slash = pathWithQuery.find('/', 7);
        host = pathWithQuery.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        pathWithQuery = slash == std::string::npos ? "/" : pathWithQuery.substr(slash);
    }
    else
        host = req.get_header_value("Host");
    // The port is stripped and the host lowered. For example, "Localhost:8080" becomes
    // "localhost", which then counts as local.
    host = Lower(host.substr(0, host.find(':')));

    LoggedRequest entry;
    entry.method = req.method;
    // The log keeps the Host header and target exactly as sent, along with the path derived from
    // the proxy target.
    entry.host = req.get_header_value("Host");
    entry.target = req.target;
    entry.path = pathWithQuery;
    entry.remotePort = req.remote_port;
    for (const auto& [k, v] : req.headers)
        entry.headers.emplace(k, v);

    // Exactly one Cookie header with the display settings, as the program sends it with every page.
    const bool cookie =
        req.get_header_value_count("Cookie") == 1 && req.get_header_value("Cookie") == kDisplaySettingsCookie;

    FaultRule fault;
    BodyPtr body;
    {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
        // The log append, the body lookup and the fault's use count change together under one
        // lock, so concurrent requests cannot both take a rule's last use.
        for (const auto& [contains, b] : bodies)
            if (pathWithQuery.find(contains) != std::string::npos)
            {
                body = b;
                break;
            }
        for (FaultRule& rule : faults)
        {
            // A count of 0 marks a used-up rule, and a negative count never runs out. For example,
            // times = 2 serves the fault to two matching requests, and the third request passes
            // unharmed.
            if (rule.times == 0 || pathWithQuery.find(rule.pathContains) == std::string::npos)
                continue;
            if (rule.times > 0)
                --rule.times;
            fault = rule;
            break;
        }
    }

    const size_t qmark = pathWithQuery.find('?');
    const std::string path = pathWithQuery.substr(0, qmark);
    const std::string rawQuery = qmark == std::string::npos ? "" : pathWithQuery.substr(qmark + 1);
    // A request with no host, or addressed to the loopback address or localhost, is served as the
    // site. The exception is a "/ruv/" path, which goes to the image server.
    const bool local = host.empty() || host == "127.0.0.1" || host == "localhost";
    if (body)
    {
        // A body the test put in place; a page still wants the cookie.
        if (IsPagePath(path) && !cookie)
            body = Missing();
    }
    else if (host == Lower(ImageHost()) || (local && path.rfind("/ruv/", 0) == 0))
        body = ImageServerBody(path, rawQuery);
    else if (host == Lower(SiteHost()) || local)
        body = SiteBody(path, ParseQuery(rawQuery), cookie);
    else
        body = Missing();

    // A redirect sends the client to the root of the host it asked for: the image host for the
    // image host, the site host otherwise.
    const std::string siteRoot = "http://" + (host == Lower(ImageHost()) ? ImageHost() : SiteHost()) + "/";
    switch (fault.fault)
    {
    case Fault::DelayHeaders:
        // The delay is served before anything is written. Stop cuts it short.
        Sleep(fault.delayMs);
        break;
    case Fault::NotFound:
        body = Missing();
        break;
    case Fault::ServerError:
        res.status = 500;
        res.set_content("<html><body><h1>500 - Internal server error.</h1></body></html>", "text/html");
        return;
    case Fault::Redirect:
        res.status = 302;
        res.set_header("Location", siteRoot);
        res.set_content("<html><body>Object moved to <a href=\"" + siteRoot + "\">here</a>.</body></html>",
                        "text/html");
        return;
    case Fault::ConnectionClose:
        res.set_header("Connection", "close");
        break;
    default:
        break;
    }

    // Every fault that did not return above still sends the chosen body's status, except
    // EndlessBody, which overrides it.
    res.status = body->status;
    if (fault.fault == Fault::StallBody || fault.fault == Fault::CutBody)
    {
        // The full length is announced, but only the first half is sent at once. For example, a
        // 1000-byte body sends bytes 0..499 first.
        const size_t half = body->bytes.size() / 2;
        const int delay = fault.delayMs;
        const bool cut = fault.fault == Fault::CutBody;
        res.set_content_provider(
            body->bytes.size(), body->contentType,
            [this, body, half, delay, cut](size_t offset, size_t, httplib::DataSink& sink)
            {
                if (offset < half)
                    return sink.write(body->bytes.data() + offset, half - offset);
                // Returning false makes the server abandon the response, so the client receives
                // fewer bytes than the Content-Length it was given.
                if (cut)
                    return false;
                // After the pause, the rest of the body is written from the current offset.
                Sleep(delay);
                return sink.write(body->bytes.data() + offset, body->bytes.size() - offset);
            });
    }
    else if (fault.fault == Fault::NoContentLength)
    {
        // Chunked transfer carries no Content-Length, so the client must find the end from the
        // stream. Pieces are at most 16 KiB, and done() closes the stream once the offset reaches
        // the size.
        res.set_chunked_content_provider(body->contentType,
                                         [body](size_t offset, httplib::DataSink& sink)
                                         {
                                             if (offset < body->bytes.size())
                                                 return sink.write(
                                                     body->bytes.data() + offset,
                                                     std::min<size_t>(16384, body->bytes.size() - offset));
                                             sink.done();
                                             return true;
                                         });
    }
    else if (fault.fault == Fault::ConnectionClose && !body->bytes.empty())
    {
        // The whole body, then a refusal to go on, which makes the server close the connection at once.
        res.set_content_provider(body->bytes.size(), body->contentType,
                                 [body](size_t offset, size_t, httplib::DataSink& sink)
                                 {
                                     sink.write(body->bytes.data() + offset, body->bytes.size() - offset);
                                     return false;
                                 });
    }
    else if (fault.fault == Fault::EndlessBody)
    {
        // The chosen body is ignored: chunks of 64 KiB of "x" are written as long as the client
        // keeps reading.
        res.status = 200;
        static const std::string chunk(65536, 'x');
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink)
                                         { return sink.write(chunk.data(), chunk.size()); });
    }
    else
        res.set_content(body->bytes, body->contentType.c_str());
}

Server::Server() : m_impl(std::make_unique<Impl>()) {}

Server::~Server()
{
    Stop();
}

bool Server::Start(int port)
{
    // Calling Stop first lets Start be called again on a running server to move it to another
    // port.
    Stop();
    // The data is built here, before the first request arrives.
    SimModel::Get(); // build the data before the first request
    m_impl->stopping = false;
    auto http = std::make_unique<httplib::Server>();
    // Up to 32 requests are handled at once, so the delay and stall faults on some connections do
    // not hold up the rest.
    http->new_task_queue = [] { return new httplib::ThreadPool(32); };
    http->set_keep_alive_max_count(1000000);
    // Short, so that stopping does not wait long for a client's idle connection.
    http->set_keep_alive_timeout(1);
    http->set_tcp_nodelay(true);
    Impl* impl = m_impl.get();
    // Every GET path reaches Handle, which does its own routing.
    http->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); });
    http->set_error_handler(
        [impl](const httplib::Request& req, httplib::Response& res)
        {
            // A 404 that httplib produces itself, with no body, gets the site's 404 page, so every
            // unknown request looks the same to the client.
            if (res.status == 404 && res.body.empty())
                res.set_content(Missing()->bytes, "text/html; charset=utf-8");
            (void)impl;
            (void)req;
        });
    // Port 0 binds a free port chosen by the system. Only the loopback address is bound, and a
    // failed bind leaves no server in place.
    int bound =
        port == 0 ? http->bind_to_any_port("127.0.0.1") : (http->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return false;
    m_impl->port = bound;
    m_impl->http = std::move(http);
    httplib::Server* raw = m_impl->http.get();
    // The listener runs on its own thread so that Start can return.
    m_impl->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() does nothing until the listener runs, so a Stop() right after Start() would wait for ever.
    while (!raw->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::Stop()
{
    // Stop does nothing on a server that never started or is already stopped, so the destructor
    // and Start can both call it.
    if (!m_impl->http)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        // Set under the lock that Sleep's wait predicate reads, so a waiter cannot miss the flag
        // between checking it and waiting.
        m_impl->stopping = true;
    }
    // Handlers in Sleep wake now, so stop() and join() are not held up by a long delay.
    m_impl->stopped.notify_all();
    m_impl->http->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl->http.reset();
    m_impl->port = 0;
}

int Server::Port() const
{
    return m_impl->port;
}

std::string Server::ProxyUrl() const
{
    // The same loopback address and port, for clients that send requests through it as a proxy.
    // Handle reads the host from such targets.
    return "http://127.0.0.1:" + std::to_string(m_impl->port);
}

std::string Server::DisplaySettingsCookie()
{
    return kDisplaySettingsCookie;
}

std::string Server::SiteHost()
{
    return KESTRELON_SITE_HOST;
}

std::string Server::ImageHost()
{
    return KESTRELON_IMAGE_HOST;
}

std::string Server::PlaceholderImage()
{
    return CardBackJpeg();
}

std::string Server::PlaceholderMd5Hex()
{
    // An MD5 digest of the card-back picture in lowercase hex, the same bytes a translation
    // without an image is served.
    const std::string bytes = CardBackJpeg();
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

void Server::AddFault(const FaultRule& rule)
{
    std::lock_guard lock(m_impl->mutex);
    // Appended last, so it is tried after every earlier rule that matches the same request.
    m_impl->faults.push_back(rule);
}

void Server::SetBody(const std::string& pathContains, const std::string& body, int status,
                     const std::string& contentType)
{
    std::lock_guard lock(m_impl->mutex);
    // A later body with an overlapping substring loses to an earlier one, since Handle takes the
    // first match.
    m_impl->bodies.emplace_back(pathContains, std::make_shared<Body>(Body{status, contentType, body}));
}

void Server::ClearBodies()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->bodies.clear();
}

void Server::ClearFaults()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
    // Picture faults and shape rules are reset here too, but test-set bodies are not; ClearBodies
    // handles those.
    m_impl->pictureFaults = false;
    m_impl->shapes.clear();
}

void Server::SetPictureFaults(bool on)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pictureFaults = on;
}

void Server::AddPictureShape(const PictureShapeRule& rule)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->shapes.push_back(rule);
}

const std::string& Server::PictureShapeJpeg(PictureShape shape)
{
    // The reference stays valid because ShapeBody returns static bodies, including the 404 body
    // for a shape it does not list.
    return ShapeBody(shape)->bytes; // the body lives as long as the program
}

std::vector<LoggedRequest> Server::Requests() const
{
    std::lock_guard lock(m_impl->mutex);
    // A copy is taken under the lock, so the caller can read it while requests keep being logged.
    return m_impl->log;
}

void Server::ClearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

} // namespace tsim
