#pragma once
// Every network read of a job: a file into memory, or a site page repaired and parsed.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>

class CDownloadJob;
class CXmlDocument;

// Time limit handed to the HTTP client for its waits on the server.
constexpr int DOWNLOAD_TIMEOUT = 5000;

// The most room the job's page buffer keeps from one page to the next; the site's pages are far smaller.
constexpr size_t KEPT_PAGE_CAPACITY = 4 * 1024 * 1024;

// The site's display settings; every page request sends them.
extern const wchar_t* const g_DisplaySettingsCookie;

// The site's base address ("http://" + host) and its domain name for messages.
QString TessarilBaseUrl();
QString TessarilDomain();

// 200 with bytes holding the body, 404 at once, 0 after a cancel, or the last status after No to the
// retry prompt; bytes is null in every case but 200.
int DownloadBytes(const QString& url, CDownloadJob* pJob, std::unique_ptr<QByteArray>& bytes,
                  const QString& serverName);

// Fetches, repairs and parses a site page into pDoc; false after a cancel, No to the retry prompt or a
// parse error, each with its message shown.
bool DownloadPage(const QString& url, CDownloadJob* pJob, CXmlDocument* pDoc);

// Shows the message every cancelled task ends with: "Download canceled.". The two downloads above show it
// themselves; a task that sees the cancel between requests shows it before it ends.
void ShowDownloadCanceled();

// Shows the message a task that ran out of memory ends with: "Out of memory.", with the error icon. The
// job then ends as failed.
void ShowOutOfMemory();
