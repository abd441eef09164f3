#pragma once
// A local stand-in for the Tessaril card site and the alternate image server. It listens on 127.0.0.1 at an
// ephemeral port and answers both direct requests and proxy requests (absolute request targets), so the
// program reaches it with its real URLs through http_proxy.
#include "SimModel.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tsim
{

// Ways the simulator can misbehave on purpose, for the tests.
enum class Fault
{
    None,
    DelayHeaders,    // wait delayMs before sending anything
    StallBody,       // send the headers and part of the body, then wait delayMs before the rest
    CutBody,         // promise the full Content-Length, send part of the body, close the connection
    NotFound,        // 404
    ServerError,     // 500
    Redirect,        // 302 to the site's home page
    NoContentLength, // chunked body without Content-Length
    ConnectionClose, // Connection: close after the response
    EndlessBody,     // 200 with a chunked body that never ends
};

struct FaultRule
{
    std::string pathContains; // applies to requests whose path (with query) contains this text; "" = all
    Fault fault = Fault::None;
    int times = -1; // how many requests it applies to; -1 = every one
    int delayMs = 0;
};

// Hostile card pictures (SimJpegShapes) the image handler can serve in place of a card's own, so that a
// user sees the program refuse them, or cancel a slow one.
enum class PictureShape
{
    Comments,         // a card picture after 160,000 empty comment segments
    Arithmetic,       // a card picture in arithmetic coding
    ManyScans,        // a progressive card picture in 33 scans, one more than the program decodes
    HiddenScans,      // 4096 x 4096 flat grey, progressive in 4,000 scans, all but its first six inside
                      // FF F0 segments
    HiddenArithmetic, // an arithmetic card picture whose frame and DAC sit inside FF F0 segments
    CutShort,         // the first half of a card picture, then an end marker
    Huge,             // a sound 4096 x 4096 progressive picture of noise: most of a second to decode
};

struct PictureShapeRule
{
    PictureShape shape = PictureShape::Comments;
    int multiverseId = 0; // the picture of this id; when 0:
    std::string setCode;  // every picture of the set with this code (its cards, printings, translations)
};

struct LoggedRequest
{
    std::string method;
    std::string host;   // the Host header
    std::string target; // the request target as sent (absolute for proxy requests)
    std::string path;   // path with query
    std::map<std::string, std::string> headers;
    int remotePort = 0; // the client's port: one value per connection
};

class Server
{
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Start(int port = 0); // binds 127.0.0.1 (port 0: an ephemeral one) and serves on its own threads
    void Stop();
    int Port() const;
    std::string ProxyUrl() const; // "http://127.0.0.1:<port>"

    // The two hosts it plays (the build settings) and the data it serves.
    static std::string SiteHost();  // the Tessaril site
    static std::string ImageHost(); // the alternate image server
    static const SimModel& Model() { return SimModel::Get(); }
    // The Cookie header value without which the site serves no page.
    static std::string DisplaySettingsCookie();

    // The back-of-a-card picture the image handler serves for a printing without a picture, and its MD5
    // digest in lower-case hex.
    static std::string PlaceholderImage();
    static std::string PlaceholderMd5Hex();

    void AddFault(const FaultRule& rule);
    // Removes every fault rule and turns the picture faults off.
    void ClearFaults();
    // The picture faults: three listed cards of every set get no picture from the image handler (a 404, an
    // empty body, an HTML body; SimCard::tessarilPicture). Off by default, so that the site a user tries
    // first completes an images download of any set.
    void SetPictureFaults(bool on);
    // Serves the rule's shape, with status 200, for the card pictures it selects, in place of the picture
    // or the card back; the picture faults' cards keep their fault. The first rule that selects a picture
    // wins. ClearFaults removes the rules.
    void AddPictureShape(const PictureShapeRule& rule);
    // A shape's bytes as the image handler serves them. Each is built on first use (the large ones take up
    // to a second) and kept.
    static const std::string& PictureShapeJpeg(PictureShape shape);

    // Serves the given body (and status) for requests whose path with query contains pathContains, in place
    // of what the site would send; the first matching entry wins. Faults still apply on top.
    void SetBody(const std::string& pathContains, const std::string& body, int status = 200,
                 const std::string& contentType = "text/html; charset=utf-8");
    void ClearBodies();

    std::vector<LoggedRequest> Requests() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tsim
