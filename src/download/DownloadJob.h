#pragma once
// A download job (a snapshot of the main window's options and lists) and the worker thread that runs it.
#include "download/DownloadView.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDownloadJob
{
public:
    IDownloadView* m_pDlg = nullptr; // the window the job reports to
    int m_nLanguage = 0;
    bool m_bExtraInfo = false;
    int m_nImageSource = 0;
    int m_nImageFormat = 0;
    int m_nSubfolder = 0;
    int m_nFilename = 0;
    int m_nSymbolSize = 0;
    QStringList m_setCategories;
    QStringList m_setCodes;
    QStringList m_setNames;
    QStringList m_setAltCodes;
    QStringList m_setAltNames;
    QStringList m_symbols;
    QStringList m_symbolNames;
    int m_nSet = -1;
    bool m_bAllAfter = false;
    unsigned m_nCommand = 0;
    QString m_strFolder;
    // The text of the page being read, kept from page to page so that its storage is reused.
    std::string m_pageText;
};

// The thread that runs one job. It outlives the job: the next StartDownload (or the window's end)
// joins it, so a std::thread is never destroyed while still joinable.
class CWorkerThread
{
public:
    explicit CWorkerThread(std::function<void()> proc);
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // True once the thread procedure has returned.
    bool HasEnded() const { return m_bEnded.load(); }
    void Join();

    // Whether its job still runs: cleared under g_WorkerLock when DownloadThreadProc hands back to the UI
    // thread at its end.
    bool m_bRunning = true;

private:
    std::atomic<bool> m_bEnded{false};
    std::thread m_thread;
};

extern std::mutex g_WorkerLock;
// The worker of the last job, and its one owner: kept after its job has ended until the next start or the
// window's end joins it. Read and written only under g_WorkerLock; a job runs while it is set and running.
extern std::unique_ptr<CWorkerThread> g_WorkerThread;

void InitWorkerLock();
// Waits for a worker that is still ending and releases it; no job may start afterwards.
void DeleteWorkerLock();

unsigned DownloadThreadProc(CDownloadJob* pJob);
// Tasks that live above this layer (the image and symbol downloads) are registered by command id before
// the first job starts; a command with no task runs nothing.
using DownloadTaskProc = bool (*)(CDownloadJob* pJob);
void RegisterDownloadTask(unsigned command, DownloadTaskProc task);
void DownloadSizeCallback(void* pContext, int size);
void DownloadProgressCallback(void* pContext, int received);

// Starts a filled job on a new worker unless one runs (then the job is deleted and nothing happens).
// Clears the cancel flag and sets the running button state first. Returns whether the job started.
bool StartDownloadJob(CDownloadJob* pJob);

// Whether a worker exists (under the lock).
bool IsWorkerRunning();
// Waits until the running worker (if any) has ended and joins it. On the UI thread it keeps serving
// the worker's calls meanwhile.
void WaitForWorker();
