/*
 * Gives the simulator tests a blocking HTTP/1.1 client, an XML element tree and string helpers for
 * reading the site's pages. A Connection sends one GET at a time over a single loopback socket. It
 * keeps unread bytes between calls, so several Get calls on one object reuse the same keep-alive
 * connection. ParseXml turns a page into an Element tree under a nameless root, which Find, Child
 * and AllText then walk. MendItalics repairs a page's italic tags before parsing, and Trim and
 * Param pull values out of cells and links.
 */
#pragma once
// Test helpers of their own: a raw HTTP/1.1 client (so the request target and headers are exactly what the
// test writes) and a small element tree built with QXmlStreamReader.
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simtest
{

// The result of one Get. If the request cannot be sent or the header block never completes, status
// stays 0 and every other field keeps its default.
struct Response
{
    int status = 0;
    // Each header line overwrites its map entry, so a repeated header name keeps only its last
    // value.
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    // Also set for a chunked body once its zero-size chunk has been read. It stays false when the
    // response has neither Content-Length nor chunked encoding.
    bool complete = false; // the whole body arrived as the headers announced
    // Probed only when the response says Connection: close or is incomplete; otherwise it stays
    // false without any check.
    bool closed = false;   // the server closed the connection after the response
};

// One blocking TCP connection to a loopback port. A failed connect leaves m_fd at -1, and every
// Get then returns an empty Response.
class Connection
{
public:
    explicit Connection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Each recv waits at most 10 seconds, so a silent server ends Fill with false instead of
        // hanging the test.
        timeval tv{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // On failure the socket is closed and the descriptor marked invalid, which Ok and Get both
        // check.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    // target: "/path?query" or "http://host/path?query" (proxy form)
    Response Get(const std::string& target, const std::string& host, const std::string& extraHeaders = {})
    {
        // Parses the status line, the headers and then a body sized by Content-Length or by
        // chunks. Bytes past this response stay in m_buf for the next Get on the same connection.
        Response r;
        // The request is written by hand, so the target goes out exactly as passed. extraHeaders
        // must bring their own CRLF endings, because only the blank line follows them.
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                                "\r\nUser-Agent: simtest\r\nConnection: Keep-Alive\r\n" + extraHeaders +
                                "\r\n";
        // A short send counts as failure. MSG_NOSIGNAL stops a socket closed by the peer from
        // raising SIGPIPE.
        if (m_fd < 0 ||
            ::send(m_fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
            return r;
        size_t headerEnd;
        // The buffer is searched before any recv, so bytes already read past an earlier response
        // are used first.
        while ((headerEnd = m_buf.find("\r\n\r\n")) == std::string::npos)
            if (!Fill())
                return r;
        std::string head = m_buf.substr(0, headerEnd);
        // Drops the header block and its blank line (the +4), leaving only body bytes at the front
        // of the buffer.
        m_buf.erase(0, headerEnd + 4);
        // Takes the three characters after the first space of the status line: "HTTP/1.1 404 Not
        // Found" gives 404.
        r.status = std::atoi(head.substr(head.find(' ') + 1, 3).c_str());
        // Header lines start after the status line. Each pass takes the text between one CRLF and
        // the next, and the last line runs to the end of head.
        size_t pos = head.find("\r\n");
        while (pos != std::string::npos)
        {
            const size_t next = head.find("\r\n", pos + 2);
            const std::string line =
                head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = line.find(':');
            // Names are lower-cased so lookups do not depend on the server's capitalisation. The
            // value skips the spaces after the colon.
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            pos = next;
        }
        if (r.headers.count("content-length"))
        {
            // Reads until n bytes are buffered or Fill fails. A shorter body is returned as far as
            // it came, with complete left false.
            const size_t n = std::stoul(r.headers["content-length"]);
            while (m_buf.size() < n && Fill())
            {
            }
            r.complete = m_buf.size() >= n;
            r.body = m_buf.substr(0, std::min(n, m_buf.size()));
            // Only the body is removed, so the bytes of a following response stay buffered.
            m_buf.erase(0, r.body.size());
        }
        else if (r.headers["transfer-encoding"] == "chunked")
        {
            // Each chunk is a hex size line, the data and a CRLF. The loop waits until the whole
            // chunk and its CRLF are buffered. For "5\r\nhello\r\n", eol is 1, n is 5, hello is
            // appended and 1+2+5+2 = 10 bytes are dropped. A zero-size chunk ends the body,
            // consuming "0\r\n\r\n".
            for (;;)
            {
                size_t eol;
                while ((eol = m_buf.find("\r\n")) == std::string::npos)
                    if (!Fill())
                        return r;
                const size_t n = std::stoul(m_buf.substr(0, eol), nullptr, 16);
                while (m_buf.size() < eol + 2 + n + 2)
                    if (!Fill())
                        return r;
                r.body += m_buf.substr(eol + 2, n);
                m_buf.erase(0, eol + 2 + n + 2);
                if (n == 0)
                    break;
            }
            r.complete = true;
        }
        // One more recv tells whether the server closed. Fill returning false for any reason
        // counts as closed, whether by end of stream, an error or the 10-second receive timeout.
        if (r.headers["connection"] == "close" || !r.complete)
            r.closed = !Fill();
        return r;
    }

private:
    // Appends whatever one recv delivers, up to 16 KiB. Returns false on end of stream, error or
    // timeout, and leaves the buffer unchanged.
    bool Fill()
    {
        char tmp[16384];
        const ssize_t n = ::recv(m_fd, tmp, sizeof tmp, 0);
        if (n <= 0)
            return false;
        m_buf.append(tmp, static_cast<size_t>(n));
        return true;
    }
    int m_fd = -1;
    // Bytes received but not yet consumed by a Get; they carry over between calls on the same
    // connection.
    std::string m_buf;
};

// A node of the parsed tree that owns its children. Character data is gathered per element, so
// mixed content loses the order of text and child elements.
struct Element
{
    std::string name;
    std::map<std::string, std::string> attrs;
    std::vector<std::unique_ptr<Element>> children;
    std::string ownText; // character data directly inside this element

    // Returns an empty string for a missing attribute, so an absent attribute and an empty one
    // look the same.
    std::string Attr(const std::string& n) const
    {
        auto it = attrs.find(n);
        return it == attrs.end() ? std::string() : it->second;
    }
    // First element at or below this one with the name and, when given, the attribute value.
    const Element* Find(const std::string& n, const std::string& attr = {},
                        const std::string& value = {}) const
    {
        // Searches depth-first and pre-order: this element is tested before its children, and the
        // children in document order. The attribute is compared exactly, and value is ignored when
        // attr is empty.
        if (name == n && (attr.empty() || Attr(attr) == value))
            return this;
        for (const auto& c : children)
            if (const Element* e = c->Find(n, attr, value))
                return e;
        return nullptr;
    }
    // Looks only at direct children and returns the first with the name in document order, or
    // nullptr.
    const Element* Child(const std::string& n) const
    {
        for (const auto& c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    // All text below, element content included.
    std::string AllText() const
    {
        // Own text comes first, then each child in order. For <p>a<b>c</b>d</p>, p's ownText is
        // "ad", so AllText gives "adc".
        std::string t = ownText;
        for (const auto& c : children)
            t += c->AllText();
        return t;
    }
};

// Parses a page; null when it is not well-formed XML.
inline std::unique_ptr<Element> ParseXml(const std::string& text, std::string* error = nullptr)
{
    QXmlStreamReader r(QByteArray::fromStdString(text));
    // The returned root is a nameless wrapper whose children are the page's top-level elements, so
    // Find on it searches the whole page.
    auto root = std::make_unique<Element>();
    // stack.back() is the element that receives character data and new children; each end tag pops
    // it.
    std::vector<Element*> stack{root.get()};
    while (!r.atEnd())
    {
        // Comments, processing instructions and DTD tokens are read and dropped. Whitespace
        // between tags is reported as characters and lands in ownText, which is why callers Trim
        // cell text.
        r.readNext();
        if (r.isStartElement())
        {
            auto e = std::make_unique<Element>();
            e->name = r.name().toString().toStdString();
            for (const auto& a : r.attributes())
                e->attrs[a.name().toString().toStdString()] = a.value().toString().toStdString();
            Element* raw = e.get();
            stack.back()->children.push_back(std::move(e));
            stack.push_back(raw);
        }
        else if (r.isEndElement())
            stack.pop_back();
        else if (r.isCharacters())
            stack.back()->ownText += r.text().toString().toStdString();
    }
    // Checked after the loop, because atEnd also turns true on an error. A partly built tree is
    // then discarded and the message carries the line.
    if (r.hasError())
    {
        if (error)
            *error = r.errorString().toStdString() + " at line " + std::to_string(r.lineNumber());
        return nullptr;
    }
    return root;
}

// The site's known tag faults, mended the way a reader of the site has to before parsing.
inline std::string MendItalics(std::string t)
{
    const std::string open = "<i>", close = "</i>", brk = "</div><div class=\"cardtextbox\">";
    size_t p = 0;
    int depth = 0;
    // Walks the tags in order, with depth counting the <i> tags still open. An opening tag removes
    // the first line-box break after it when that break comes before the next closing tag, so
    // "<i>a</div><div class=\"cardtextbox\">b</i>" becomes "<i>ab</i>". A closing tag with nothing
    // open is treated as a broken opener: its slash is erased, turning "</i>" into "<i>", and
    // depth goes up.
    while (p < t.size())
    {
        size_t o = t.find(open, p), c = t.find(close, p);
        if (o == std::string::npos && c == std::string::npos)
            break;
        // A missing tag counts as the end of the text, so the nearer of the two is taken. An
        // opener with no closer after it therefore removes the next break anywhere in the page.
        if (o == std::string::npos)
            o = t.size();
        if (c == std::string::npos)
            c = t.size();
        if (o < c)
        {
            p = o + 3;
            const size_t b = t.find(brk, p);
            if (b != std::string::npos && b < c)
                t.erase(b, brk.size());
            ++depth;
        }
        else if (depth > 0)
            p = c + 4, --depth;
        else
            t.erase(c + 1, 1), p = c + 3, ++depth;
    }
    // Scanning resumes after the inserted text, so a replacement is never rescanned.
    auto replaceAll = [&](const std::string& from, const std::string& to)
    {
        for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
            t.replace(at, from.size(), to);
    };
    // A bare "<" just before a closing tag becomes an entity, so the parser does not read it as
    // the start of a tag.
    replaceAll("<</i>", "&lt;</i>");
    // This runs second on purpose. Done first, it would also match the "<<" that begins "<</i>"
    // and destroy that closing tag. The replacement is the UTF-8 guillemet.
    replaceAll("<<", "\xC2\xAB");
    return t;
}

inline std::string Trim(const std::string& s)
{
    // Strips spaces, tabs, CR and LF from both ends. Empty or all-whitespace input gives an empty
    // string.
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "multiverseid=123&x" style parameter of a link.
inline std::string Param(const std::string& url, const std::string& name)
{
    const size_t at = url.find(name + "=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + name.size() + 1;
    // The value runs to the next "&", or to the end when there is none, because substr clamps the
    // huge length. For "x?multiverseid=123&y" and name multiverseid, from points at "1" and the
    // result is "123". A missing parameter gives an empty string.
    return url.substr(from, url.find('&', from) - from);
}

} // namespace simtest
