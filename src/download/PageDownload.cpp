#include "download/PageDownload.h"

#include "KestrelonConfig.h"
#include "download/DownloadJob.h"
#include "download/ItalicsRepair.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/XmlDocument.h"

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

// IDYES or IDNO; 0 when the download was cancelled before the prompt could show (the user was answering
// whether to cancel it): no prompt showed, and the cancel is reported instead.
int AskRetry(CDownloadJob* pJob, const QString& serverName)
{
    // The main window flashes until it comes to the foreground; the flash starts before the prompt shows.
    pJob->m_pDlg->FlashWindow();
    CHttpClient* client = GetHttpClient();
    const int answer = platform::MessageBoxUnless([client] { return client->m_bCancel.load(); },
                                                  RetryPrompt(serverName), MB_YESNO | MB_ICONERROR);
    if (answer == 0)
        ShowDownloadCanceled();
    return answer;
}
} // namespace

void ShowDownloadCanceled()
{
    platform::MessageBox(QStringLiteral("Download canceled."), MB_OK | MB_ICONINFORMATION);
}

void ShowOutOfMemory()
{
    platform::MessageBox(QStringLiteral("Out of memory."), MB_OK | MB_ICONERROR);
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
        const int answer = AskRetry(pJob, serverName);
        if (answer != IDYES)
            return answer == 0 ? 0 : status;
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
        if (AskRetry(pJob, TessarilDomain()) != IDYES)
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
