#pragma once
// What a download job needs from the window it reports to. The main window implements it; tests drive
// the download through a small view of their own.
#include <QString>

class CCardListCtrl;
class QWidget;

// The commands a worker runs.
constexpr int ID_DOWNLOAD_DATABASE = 32792;
constexpr int ID_DOWNLOAD_IMAGES = 32793;
constexpr int ID_DOWNLOAD_SETSYMBOLS = 32794;
constexpr int ID_DOWNLOAD_MANASYMBOLS = 32795;

class IDownloadView
{
public:
    virtual ~IDownloadView() = default;

    // --- Progress and status; callable from any thread, return when the window shows the change ---
    // range >= 0 sets the bar to 0..range; a negative range keeps the bar's range. A window may keep a
    // worker's bar states and show the latest about 60 times a second, but before any later change.
    virtual void SetTotalProgress(int pos, int range) = 0;
    virtual void SetDownloadProgress(int pos, int range) = 0;
    // Stores the text as the running step's status and shows it.
    virtual void SetStatusText(const QString& text) = 0;
    // The status text last set; read on the worker only.
    virtual QString GetStatusText() const = 0;
    // Shows the grid's row count and marks the database unsaved.
    virtual void UpdateCardCount() = 0;

    // --- The download buttons; callable from any thread ---
    virtual void SetRunningState() = 0; // a job runs: the three disabled, Cancel enabled
    virtual void SetIdleState() = 0;    // no job: the three enabled, Cancel disabled
    virtual void DisableCancelButton() = 0;

    // The grid; used on the UI thread only (through platform::RunOnUiThread from the worker).
    virtual CCardListCtrl& GetCardList() = 0;
    // The window that owns the job's message boxes and flashes for attention.
    virtual QWidget* GetOwnerWindow() = 0;
};
