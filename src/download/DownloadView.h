#pragma once
// What a download job needs from the window it reports to. The main window implements it; tests drive
// the download through a small view of their own.
#include <QString>
#include <functional>

class CCardList;
class QImage;

// The commands a worker runs.
constexpr int ID_DOWNLOAD_DATABASE = 32792;
constexpr int ID_DOWNLOAD_IMAGES = 32793;
constexpr int ID_DOWNLOAD_SETSYMBOLS = 32794;
constexpr int ID_DOWNLOAD_MANASYMBOLS = 32795;

// The status line while a download runs: the step's status, then the kilobytes received and expected, as
// "Hollow Isles Text Spoiler - 1,234/2,048 KB".
QString DownloadStatusLine(const QString& status, int received, int expected);
// The card count under the grid, as "1,024 Cards".
QString CardCountText(int count);

class IDownloadView
{
public:
    virtual ~IDownloadView() = default;

    // --- Progress and status; callable from any thread, return when the window shows the change ---
    // range >= 0 sets the bar to 0..range; a negative range keeps the bar's range. A position with a kept
    // range may be coalesced with the next ones: it shows within a sixtieth of a second, and before any
    // later call takes effect.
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

    // --- The cards: the list belongs to the UI thread, and a job reaches it only through these two ---
    // Runs read on the card list on the UI thread and returns when done; callable from any thread.
    virtual void ReadCards(const std::function<void(const CCardList&)>& read) = 0;
    // Applies change to the card list on the UI thread as one batch (the grid draws once, after it),
    // then shows the new count as UpdateCardCount does. Returns when done; callable from any thread.
    virtual void ChangeCards(const std::function<void(CCardList&)>& change) = 0;
    // Shows a card's 22x16 thumbnail in the grid; callable from any thread.
    virtual void SetCardThumbnail(const QString& id, const QImage& thumbnail) = 0;

    // Asks for the user's attention (the window's button flashes); callable from any thread.
    virtual void FlashWindow() = 0;
};
