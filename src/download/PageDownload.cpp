#include "download/PageDownload.h"

#include "KestrelonConfig.h"
#include "cards/CardListCtrl.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

const wchar_t* const g_DisplaySettingsCookie =
    L"UzcuXxmtfqadCqrcfxxf=7=9&9=89&0=1&01=3&0=62&4=0&5=1&6=15&7=0&8=1&9=1&10=19&11=7&12=8&15=1&16=0&13=";

QString TessarilBaseUrl()
{
    return QStringLiteral("http://") + QStringLiteral(KESTRELON_SITE_HOST);
}

QString TessarilDomain()
{
    return QStringLiteral(KESTRELON_SITE_HOST);
}

namespace
{
QString RetryPrompt(const QString& serverName)
{
    return QStringLiteral("Unable to reach ") + serverName +
           QStringLiteral(". Please check your Internet connection, proxy, or firewall settings.\n\n"
                          "Would you like to try the download again?");
}

bool AskRetry(CDownloadJob* pJob, const QString& serverName)
{
    FlashMainWindow(pJob);
    return platform::MessageBox(RetryPrompt(serverName), MB_YESNO | MB_ICONERROR) == IDYES;
}
} // namespace

void ShowDownloadCanceled()
{
    platform::MessageBox(QStringLiteral("Download canceled."), MB_OK | MB_ICONINFORMATION);
}

void FlashMainWindow(CDownloadJob* pJob)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    // Flashes until the window comes to the foreground (a time-out of 0).
    platform::RunOnUiThread([pDlg] { QApplication::alert(pDlg->GetOwnerWindow(), 0); });
}

int DownloadBytes(const QString& url, CDownloadJob* pJob, std::unique_ptr<QByteArray>& bytes,
                  const QString& serverName)
{
    CHttpClient* client = GetHttpClient();
    bytes.reset();
    for (;;)
    {
        int status = 0;
        bytes = client->GetBytes(url, status, pJob, DOWNLOAD_TIMEOUT);
        // A cancel wins over whatever status the request ended with.
        if (client->m_bCancel.load())
        {
            bytes.reset();
            ShowDownloadCanceled();
            return 0;
        }
        if (status == 200)
            return 200;
        bytes.reset();
        if (status == 404)
            return 404;
        if (!AskRetry(pJob, serverName))
            return status;
    }
}

bool DownloadPage(const QString& url, CDownloadJob* pJob, CXmlDocument* pDoc)
{
    CHttpClient* client = GetHttpClient();
    const QString cookie = QString::fromWCharArray(g_DisplaySettingsCookie);
    // The job's one page buffer: after the first few pages no body needs new memory. The room a page far
    // above the usual size took is not kept for the rest of the job.
    std::string& text = pJob->m_pageText;
    if (text.capacity() > KEPT_PAGE_CAPACITY)
        std::string().swap(text);
    for (;;)
    {
        int status = 0;
        client->GetText(url, status, cookie, pJob, DOWNLOAD_TIMEOUT, text);
        if (client->m_bCancel.load())
        {
            ShowDownloadCanceled();
            return false;
        }
        if (status == 200)
            break;
        if (!AskRetry(pJob, TessarilDomain()))
            return false;
    }

    RepairItalics(text);

    if (pDoc->Parse(text.c_str()) != 0)
    {
        platform::MessageBox(QStringLiteral("XML parse error in data from ") + TessarilDomain(),
                             MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

namespace
{
constexpr std::string_view kOpenTag = "<i>";
constexpr std::string_view kCloseTag = "</i>";
constexpr std::string_view kLineBreak = "</div><div class=\"cardtextbox\">";
constexpr size_t kNone = std::string::npos;

// The first place in [s, s + n) where the bytes a and b follow each other; n when there is none. The pages
// are mostly markup, where "<" comes every few bytes, so the searches go by pairs that seldom occur ("i>"
// ends every italic tag), many pairs at a time.
size_t FindPairIn(const char* s, size_t n, char a, char b)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
        // 0x80 in each byte of w that equals c, and nothing else.
        auto equal = [](uint64_t w, char c)
        {
            const uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
            return ~(((x & kLow7) + kLow7) | x | kLow7);
        };
#if defined(__SSE2__) || defined(_M_X64)
        // Sixteen pairs at a time where the processor has the instructions for it.
        const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
        for (; i + 17 <= n; i += 16)
        {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(first, wantA), _mm_cmpeq_epi8(second, wantB));
            if (const unsigned hits = unsigned(_mm_movemask_epi8(both)))
                return i + size_t(std::countr_zero(hits));
        }
#endif
        for (; i + 9 <= n; i += 8)
        {
            uint64_t first, second;
            std::memcpy(&first, s + i, 8);
            std::memcpy(&second, s + i + 1, 8);
            if (const uint64_t hits = equal(first, a) & equal(second, b))
                return i + size_t(std::countr_zero(hits)) / 8;
        }
    }
    for (; i + 1 < n; ++i)
        if (s[i] == a && s[i + 1] == b)
            return i;
    return n;
}

// The pair each searched pattern is found by: its offset in the pattern.
constexpr size_t kCloseAnchor = 2;                      // "i>"
constexpr size_t kBreakAnchor = kLineBreak.find("x\""); // of "cardtextbox\""

// The page while the italics walk deletes from it: a gap buffer whose gap stays at the latest deletion.
// Each deletion lies at most a line break's length before the one before it, so the gap's moves add up to
// about one pass over the page, and a deletion costs nothing more.
class GapText
{
public:
    explicit GapText(std::string& text) : m_buf(text), m_size(text.size()) {}

    size_t Size() const { return m_size; }
    char At(size_t i) const { return m_buf[i < m_gap ? i : i + m_gapLen]; }

    bool Matches(std::string_view pattern, size_t i) const
    {
        if (i > m_size || pattern.size() > m_size - i)
            return false;
        for (size_t k = 0; k < pattern.size(); ++k)
            if (At(i + k) != pattern[k])
                return false;
        return true;
    }

    // The first occurrence of pattern at or after from, found by its pair at anchor; kNone when there is
    // none.
    size_t Find(std::string_view pattern, size_t anchor, size_t from) const
    {
        for (size_t h = from + anchor; (h = FindPair(h, pattern[anchor], pattern[anchor + 1])) != kNone; ++h)
            if (Matches(pattern, h - anchor))
                return h - anchor;
        return kNone;
    }

    // The next "<i>" or "</i>" at or after p; kNone when there is none. Tags come in the order of their
    // "i>" ends.
    size_t NextTag(size_t p, bool& open) const
    {
        for (size_t h = p + 1; (h = FindPair(h, 'i', '>')) != kNone; ++h)
        {
            if (Matches(kOpenTag, h - 1))
            {
                open = true;
                return h - 1;
            }
            if (h >= p + 2 && Matches(kCloseTag, h - 2))
            {
                open = false;
                return h - 2;
            }
        }
        return kNone;
    }

    void Erase(size_t pos, size_t count)
    {
        MoveGap(pos);
        m_gapLen += count;
        m_size -= count;
    }

    // Closes the gap; the string holds the edited text.
    void Finish()
    {
        MoveGap(m_size);
        m_buf.resize(m_size);
    }

private:
    std::string_view After() const
    {
        return std::string_view(m_buf.data() + m_gap + m_gapLen, m_size - m_gap);
    }

    // The first pair a, b at or after from, across the gap too; kNone when there is none.
    size_t FindPair(size_t from, char a, char b) const
    {
        if (from < m_gap)
        {
            const size_t hit = from + FindPairIn(m_buf.data() + from, m_gap - from, a, b);
            if (hit + 1 < m_gap)
                return hit;
            if (m_gap >= 1 && m_gap - 1 >= from && At(m_gap - 1) == a && m_gap < m_size && At(m_gap) == b)
                return m_gap - 1;
            from = m_gap;
        }
        const std::string_view after = After();
        const size_t offset = from - m_gap;
        if (offset + 1 >= after.size())
            return kNone;
        const size_t hit = offset + FindPairIn(after.data() + offset, after.size() - offset, a, b);
        return hit + 1 < after.size() ? hit + m_gap : kNone;
    }

    void MoveGap(size_t pos)
    {
        if (m_gapLen > 0)
        {
            if (pos > m_gap)
                std::memmove(&m_buf[m_gap], &m_buf[m_gap + m_gapLen], pos - m_gap);
            else if (pos < m_gap)
                std::memmove(&m_buf[pos + m_gapLen], &m_buf[pos], m_gap - pos);
        }
        m_gap = pos;
    }

    std::string& m_buf;
    size_t m_size;
    size_t m_gap = 0;
    size_t m_gapLen = 0;
};

// Every "<</i>" becomes "&lt;</i>", then every "<<" left becomes "\xC2\xAB", each pass left to right, in
// one pass. Only runs of "<" change: in a run of k followed by "/i>" the last two make the first
// replacement's "&lt;<", and the k - 2 before them (or all k of any other run) pair off from the left into
// "\xC2\xAB", an odd one staying "<".
void RepairDoubleLess(std::string& text)
{
    const size_t n = text.size();
    // The next "<<" at or after from; n when there is none.
    auto findDouble = [&text, n](size_t from)
    { return from >= n ? n : from + FindPairIn(text.data() + from, n - from, '<', '<'); };
    const size_t first = findDouble(0);
    if (first == n)
        return;
    // Where a run of "<" ends, and whether it takes the first replacement.
    auto runEnd = [&text, n](size_t at) { return std::min(text.find_first_not_of('<', at), n); };
    auto closes = [&text, n](size_t end) { return n - end >= 3 && text.compare(end, 3, "/i>") == 0; };

    // The second replacement keeps the length, so the text is mended in place up to the first run that
    // takes the first one; from there on it is written anew into grown.
    std::string grown;
    bool bGrown = false;
    size_t w = first; // the end of the text mended in place
    auto put = [&](const char* data, size_t count)
    {
        if (bGrown)
            grown.append(data, count);
        else
        {
            std::memcpy(&text[w], data, count);
            w += count;
        }
    };
    for (size_t at = first; at < n;)
    {
        const size_t end = runEnd(at);
        const bool bClose = end - at >= 2 && closes(end);
        if (bClose && !bGrown)
        {
            grown.reserve(n + n / 64 + 16);
            grown.assign(text, 0, w);
            bGrown = true;
        }
        const size_t pairs = (end - at - (bClose ? 2 : 0)) / 2;
        const bool bOdd = (end - at - (bClose ? 2 : 0)) % 2 != 0;
        for (size_t k = 0; k < pairs; ++k)
            put("\xC2\xAB", 2);
        if (bOdd)
            put("<", 1);
        if (bClose)
            put("&lt;<", 5);
        // The text up to the next run stays as it is; in place it is there already.
        const size_t stop = findDouble(end);
        if (bGrown)
            grown.append(text, end, stop - end);
        else
            w = stop;
        at = stop;
    }
    if (bGrown)
        text.swap(grown);
}
} // namespace

void RepairItalics(std::string& text)
{
    // The walk of the site's fault: from each "<i>" the first line break before the next "</i>" goes, and
    // a "</i>" with no italic open becomes "<i>". The next closing tag and the next line break at or after
    // p are kept between steps and mended where a deletion changes the text, so no search starts over.
    GapText page(text);
    size_t p = 0;
    int depth = 0;
    size_t nextClose = kNone, nextBreak = kNone;
    bool closeKnown = false, breakKnown = false;
    bool open = false;
    for (size_t t; (t = page.NextTag(p, open)) != kNone;)
    {
        if (open)
        {
            p = t + kOpenTag.size();
            if (!closeKnown || nextClose < p)
            {
                nextClose = page.Find(kCloseTag, kCloseAnchor, p);
                closeKnown = true;
            }
            if (!breakKnown || nextBreak < p)
            {
                nextBreak = page.Find(kLineBreak, kBreakAnchor, p);
                breakKnown = true;
            }
            // Only the first break of the span (up to the next closing tag, or the end); the site splits an
            // italic line at most once. A break never overlaps a closing tag.
            if (nextBreak != kNone && nextBreak < nextClose)
            {
                const size_t b = nextBreak;
                page.Erase(b, kLineBreak.size());
                if (nextClose != kNone)
                    nextClose -= kLineBreak.size();
                // The two ends that meet may form a closing tag or another break.
                for (size_t j = std::max(p, b >= 3 ? b - 3 : 0); j < b; ++j)
                    if (page.Matches(kCloseTag, j))
                    {
                        nextClose = j;
                        break;
                    }
                nextBreak = page.Find(kLineBreak, kBreakAnchor, std::max(p, b >= 30 ? b - 30 : 0));
            }
            ++depth;
        }
        else if (depth > 0)
        {
            p = t + kCloseTag.size();
            --depth;
        }
        else
        {
            // A stray closing tag opens an italic instead.
            page.Erase(t + 1, 1);
            p = t + kOpenTag.size();
            ++depth;
            closeKnown = false;
            if (nextBreak != kNone && nextBreak > t)
                --nextBreak;
        }
    }
    page.Finish();

    RepairDoubleLess(text);
}
