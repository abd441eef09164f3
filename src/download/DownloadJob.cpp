#include "download/DownloadJob.h"

#include "download/PageDownload.h"
#include "download/SetDownload.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <memory>
#include <new>

std::mutex g_WorkerLock;
std::unique_ptr<CWorkerThread> g_WorkerThread;

namespace
{
// The registered tasks of the three image and symbol commands, by command - ID_DOWNLOAD_IMAGES. Set on
// the UI thread before a worker starts, read by the worker after its start.
DownloadTaskProc s_tasks[3] = {};
} // namespace

CWorkerThread::CWorkerThread(std::function<void()> proc)
    : m_thread(
          [this, proc = std::move(proc)]
          {
              proc();
              m_bEnded.store(true);
          })
{
}

CWorkerThread::~CWorkerThread()
{
    Join();
}

void CWorkerThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void InitWorkerLock()
{
    std::lock_guard<std::mutex> lock(g_WorkerLock);
    g_WorkerThread.reset();
}

void DeleteWorkerLock()
{
    WaitForWorker();
    std::lock_guard<std::mutex> lock(g_WorkerLock);
    g_WorkerThread.reset();
}

bool IsWorkerRunning()
{
    std::lock_guard<std::mutex> lock(g_WorkerLock);
    return g_WorkerThread && g_WorkerThread->m_bRunning;
}

void WaitForWorker()
{
    CWorkerThread* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_WorkerLock);
        worker = g_WorkerThread.get();
    }
    // The object stays alive until the next start, which only this (UI) thread makes.
    if (!worker)
        return;
    if (platform::IsUiThread())
        platform::WaitServingUiCalls([worker] { return worker->HasEnded(); });
    worker->Join();
}

void RegisterDownloadTask(unsigned command, DownloadTaskProc task)
{
    if (command >= unsigned(ID_DOWNLOAD_IMAGES) && command <= unsigned(ID_DOWNLOAD_MANASYMBOLS))
        s_tasks[command - ID_DOWNLOAD_IMAGES] = task;
}

void DownloadSizeCallback(void* pContext, int size)
{
    auto* pJob = static_cast<CDownloadJob*>(pContext);
    pJob->m_pDlg->SetDownloadProgress(0, size);
}

void DownloadProgressCallback(void* pContext, int received)
{
    auto* pJob = static_cast<CDownloadJob*>(pContext);
    pJob->m_pDlg->SetDownloadProgress(received, -1);
}

unsigned DownloadThreadProc(CDownloadJob* pJob)
{
    CHttpClient* client = GetHttpClient();
    client->SetCallbacks(DownloadSizeCallback, DownloadProgressCallback);

    bool bResult = true;
    // Nothing thrown may leave the thread: a throw (a query on a page that lacks what it asks for, or no
    // memory) fails the job as a task that fails does, and the cards already added stay.
    try
    {
        switch (pJob->m_nCommand)
        {
        case ID_DOWNLOAD_DATABASE:
            bResult = DownloadCardDatabase(pJob);
            break;
        case ID_DOWNLOAD_IMAGES:
        case ID_DOWNLOAD_SETSYMBOLS:
        case ID_DOWNLOAD_MANASYMBOLS:
            if (DownloadTaskProc task = s_tasks[pJob->m_nCommand - ID_DOWNLOAD_IMAGES])
                bResult = task(pJob);
            break;
        default:
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        bResult = false;
        // The memory the task held is free again by now; should the box still find none, the job ends
        // as failed all the same.
        try
        {
            ShowOutOfMemory();
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        bResult = false;
    }

    client->SetCallbacks(nullptr, nullptr);

    IDownloadView* pDlg = pJob->m_pDlg;
    pDlg->SetTotalProgress(0, -1);
    pDlg->SetDownloadProgress(0, -1);
    if (bResult)
        pDlg->SetStatusText(QString());
    else
        pDlg->SetStatusText(
            pDlg->GetStatusText() + QStringLiteral(" - ") +
            (client->m_bCancel.load() ? QStringLiteral("Canceled") : QStringLiteral("Failed")));
    // The worker stops counting as running and the buttons come back in one step on the UI thread, so
    // that a click on an enabled button never finds the worker still there.
    platform::RunOnUiThread(
        [&]
        {
            {
                std::lock_guard<std::mutex> lock(g_WorkerLock);
                g_WorkerThread->m_bRunning = false;
            }
            pDlg->SetIdleState();
        });
    delete pJob;
    return 0;
}

bool StartDownloadJob(CDownloadJob* pJob)
{
    std::unique_lock<std::mutex> lock(g_WorkerLock);
    if (g_WorkerThread && g_WorkerThread->m_bRunning)
    {
        delete pJob;
        return false;
    }
    // The previous worker's job has ended and it is at most returning: join it before the next.
    g_WorkerThread.reset();
    GetHttpClient()->m_bCancel.store(false);
    pJob->m_pDlg->SetRunningState();
    try
    {
        g_WorkerThread = std::make_unique<CWorkerThread>([pJob] { DownloadThreadProc(pJob); });
    }
    catch (const std::system_error&)
    {
        // The idle state reads the worker pointer: not under the lock.
        lock.unlock();
        pJob->m_pDlg->SetIdleState();
        delete pJob;
        return false;
    }
    return true;
}
