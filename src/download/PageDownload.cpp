#include "download/PageDownload.h"

#include "KestrelonConfig.h"
#include "cards/CardListCtrl.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <string_view>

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

void ShowCanceled()
{
    platform::MessageBox(QStringLiteral("Download canceled."), MB_OK | MB_ICONINFORMATION);
}

bool AskRetry(CDownloadJob* pJob, const QString& serverName)
{
    FlashMainWindow(pJob);
    return platform::MessageBox(RetryPrompt(serverName), MB_YESNO | MB_ICONERROR) == IDYES;
}
} // namespace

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
            ShowCanceled();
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
    std::string text;
    for (;;)
    {
        int status = 0;
        text = client->GetText(url, status, cookie, pJob, DOWNLOAD_TIMEOUT);
        if (client->m_bCancel.load())
        {
            ShowCanceled();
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
// The next "<i>" or "</i>" at or after p, in one pass over the text; npos when there is none.
size_t NextItalicTag(const std::string& text, size_t p, bool& open)
{
    const char* s = text.data();
    const size_t n = text.size();
    while (p < n)
    {
        const void* hit = std::memchr(s + p, '<', n - p);
        if (!hit)
            break;
        const size_t at = size_t(static_cast<const char*>(hit) - s);
        if (at + 2 < n && s[at + 1] == 'i' && s[at + 2] == '>')
        {
            open = true;
            return at;
        }
        if (at + 3 < n && s[at + 1] == '/' && s[at + 2] == 'i' && s[at + 3] == '>')
        {
            open = false;
            return at;
        }
        p = at + 1;
    }
    return std::string::npos;
}
} // namespace

void RepairItalics(std::string& text)
{
    static const std::string kOpen = "<i>";
    static const std::string kClose = "</i>";
    static const std::string kBreak = "</div><div class=\"cardtextbox\">";

    size_t p = 0;
    int depth = 0;
    bool open = false;
    for (size_t t; (t = NextItalicTag(text, p, open)) != std::string::npos;)
    {
        if (open)
        {
            p = t + kOpen.size();
            // Only the first break of the span (up to the next closing tag, or the end); the site splits an
            // italic line at most once.
            const size_t c = std::min(text.find(kClose, p), text.size());
            const size_t b = std::string_view(text.data() + p, c - p).find(kBreak);
            if (b != std::string_view::npos)
                text.erase(p + b, kBreak.size());
            ++depth;
        }
        else if (depth > 0)
        {
            p = t + kClose.size();
            --depth;
        }
        else
        {
            // A stray closing tag opens an italic instead.
            text.erase(t + 1, 1);
            p = t + kOpen.size();
            ++depth;
        }
    }

    auto replaceAll = [&text](const std::string& from, const std::string& to)
    {
        std::string out;
        size_t pos = 0;
        size_t hit = text.find(from);
        if (hit == std::string::npos)
            return;
        out.reserve(text.size());
        while (hit != std::string::npos)
        {
            out.append(text, pos, hit - pos);
            out += to;
            pos = hit + from.size();
            hit = text.find(from, pos);
        }
        out.append(text, pos, std::string::npos);
        text.swap(out);
    };
    // Both patterns hold "<<": one look settles the common page without either.
    if (text.find("<<") == std::string::npos)
        return;
    replaceAll("<</i>", "&lt;</i>");
    replaceAll("<<", "\xC2\xAB");
}
