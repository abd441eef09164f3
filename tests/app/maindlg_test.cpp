/*
 * Tests for the main window itself: the controls made from the resource ids and their texts, how
 * they move and grow on resize, how total and download progress reach the bars, the status line
 * and the taskbar, and the card count label with the saved flag and the button states. Enter and
 * Escape must leave the window open. The last test changes the card list from a worker thread
 * through ChangeCards, ReadCards and the progress setters while the UI thread paints and asks for
 * tooltips, then checks the counts that the worker's reads saw. Each test gets a fresh CMainDlg
 * from the fixture.
 */
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "common/MessageBoxScript.h"
#include "images/CardThumbnail.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"

#include <FreeImage.h>
#include <QApplication>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
struct MainDlgTest : ::testing::Test
{
    // Test mode points the QStandardPaths locations the window uses at test folders instead of the
    // user's own.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    CMainDlg dlg;

    // Finds a control by the object name made from its resource id; the result is null when no
    // child of type T has that name.
    template <class T> T* Control(int id) { return dlg.findChild<T*>(ControlName(id)); }
    // Checks a bar through GetRange and GetPos; the -1 starting values show that GetRange wrote
    // both ends.
    void ExpectBar(const platform::ProgressCtrl& bar, int pos, int upper)
    {
        int lower = -1, up = -1;
        bar.GetRange(lower, up);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(up, upper);
        EXPECT_EQ(bar.GetPos(), pos);
    }
};

CCardInfo Card(int id)
{
    return CCardInfo(
        QString::number(id), QStringLiteral("Card %1").arg(id), QStringLiteral("{G}"),
        QStringLiteral("Green"), QStringLiteral("Creature"), QStringLiteral("Alpha"),
        QStringLiteral("Common"), QStringLiteral("2"), QStringLiteral("2"),
        QStringLiteral("A rules text that is long enough to be shortened in its cell.\nAnd more."),
        QStringLiteral("Alpha, Beta"));
}
} // namespace

TEST_F(MainDlgTest, TheWindowShowsTheTemplateControlsAndTheGrid)
{
    struct
    {
        int id;
        const char* text;
    } texts[] = {
        {IDC_STATIC_SELECT_SET, "Select &Set:"},          {IDC_CHECK_ALL_AFTER, "And all Sets After"},
        {IDC_BUTTON_DOWNLOAD, "Dow&nload Card Database"}, {IDC_BUTTON_SAVE, "S&ave Card Database"},
        {IDC_BUTTON_IMAGES, "Download Card &Images..."},  {IDC_STATIC_COUNT, "0 Cards"},
        {IDC_BUTTON_CANCEL, "&Cancel Download"},          {IDC_STATIC_TOTAL, "Total Progress:"},
        {IDC_STATIC_CURRENT, "Current Download:"},        {IDC_STATIC_STATUS, ""},
    };
    for (const auto& t : texts)
    {
        QWidget* w = Control<QWidget>(t.id);
        ASSERT_NE(w, nullptr) << t.id;
        const QString text = w->property("text").toString();
        EXPECT_EQ(text, QString::fromUtf8(t.text)) << t.id;
    }
    // Every id from the set label to the status label must have a control, not only the ones that
    // have texts.
    for (int id = IDC_STATIC_SELECT_SET; id <= IDC_STATIC_STATUS; ++id)
        EXPECT_NE(Control<QWidget>(id), nullptr) << id;
    EXPECT_EQ(Control<CCardListCtrl>(IDC_LIST_CARDS), &dlg.m_listCards);
    EXPECT_EQ(&dlg.m_listCards.Cards(), &dlg.m_cards);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kestrelon"));
    EXPECT_FALSE(dlg.m_btnCancel.isEnabled());
    EXPECT_TRUE(dlg.m_btnDownload.isEnabled());
    // A new window shows both bars at 0 of 0.
    ExpectBar(dlg.m_progressTotal, 0, 0);
    ExpectBar(dlg.m_progressCurrent, 0, 0);
    EXPECT_NE(dlg.m_progressTotal.minimum(), dlg.m_progressTotal.maximum()); // empty, not busy

    CCardListCtrl& grid = dlg.m_listCards;
    EXPECT_EQ(grid.model()->columnCount(), 21);
    EXPECT_GE(grid.columnWidth(2), 125); // scaled by the font in use
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(grid.showGrid());
    EXPECT_FALSE(grid.isSortingEnabled());

    // Forty cards, one thumbnail, a status and a total progress of 3 of 10 fill the window before
    // it is grabbed.
    for (int id = 100000; id < 100040; ++id)
        dlg.m_cards.AddCard(Card(id));
    FIBITMAP* dib = FreeImage_Allocate(40, 30, 24);
    // RGBQUAD holds blue, green and red in that order, so 0, 128, 255 is orange.
    RGBQUAD orange{0, 128, 255, 0};
    FreeImage_FillBackground(dib, &orange);
    dlg.SetCardThumbnail(QStringLiteral("100001"), MakeCardThumbnail(dib));
    FreeImage_Unload(dib);
    dlg.UpdateCardCount();
    dlg.SetStatusText(QStringLiteral("Reading Alpha"));
    dlg.SetTotalProgress(3, 10);
    dlg.show();
    QApplication::processEvents();
    // Download should hold the focus, unless no widget has focus at all, as when the window was
    // never activated.
    EXPECT_TRUE(dlg.m_btnDownload.hasFocus() || !QApplication::focusWidget());

    // The picture is written next to the test binary to be looked at; only that the save succeeds
    // is checked.
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/maindlg.png");
    ASSERT_TRUE(dlg.grab().save(png));
    // The design's proportions: the grid fills the middle, the bottom rows sit below it.
    EXPECT_LT(grid.geometry().bottom(), dlg.m_btnSave.geometry().top());
    EXPECT_LT(dlg.m_btnSave.geometry().bottom(), dlg.m_progressTotal.geometry().top());
    EXPECT_LT(dlg.m_progressCurrent.geometry().bottom(), dlg.m_staticStatus.geometry().bottom());
    // The status line ends inside m_client.
    EXPECT_LE(dlg.m_staticStatus.geometry().bottom(), dlg.m_client.height());
}

TEST_F(MainDlgTest, ResizingKeepsTheAnchors)
{
    dlg.show();
    QApplication::processEvents();
    std::map<int, QRect> before;
    for (int id = IDC_STATIC_SELECT_SET; id <= IDC_STATIC_STATUS; ++id)
        before[id] = Control<QWidget>(id)->geometry();
    // The window grows by 100 by 80; the table gives how far each control must move and grow.
    dlg.resize(dlg.width() + 100, dlg.height() + 80);
    QApplication::processEvents();
    // id; moves by (x, y); grows by (w, h)
    struct
    {
        int id, x, y, w, h;
    } cases[] = {
        {IDC_STATIC_SELECT_SET, 0, 0, 0, 0},   {IDC_COMBO_SETS, 0, 0, 0, 0},
        {IDC_CHECK_ALL_AFTER, 0, 0, 0, 0},     {IDC_BUTTON_DOWNLOAD, 0, 0, 0, 0},
        {IDC_LIST_CARDS, 0, 0, 100, 80},       {IDC_BUTTON_SAVE, 0, 80, 0, 0},
        {IDC_BUTTON_IMAGES, 0, 80, 0, 0},      {IDC_STATIC_COUNT, 0, 80, 0, 0},
        {IDC_BUTTON_CANCEL, 100, 80, 0, 0},    {IDC_STATIC_TOTAL, 0, 80, 0, 0},
        {IDC_PROGRESS_TOTAL, 0, 80, 100, 0},   {IDC_STATIC_CURRENT, 0, 80, 0, 0},
        {IDC_PROGRESS_CURRENT, 0, 80, 100, 0}, {IDC_STATIC_STATUS, 0, 80, 100, 0},
    };
    for (const auto& c : cases)
    {
        const QRect was = before[c.id];
        const QRect now = Control<QWidget>(c.id)->geometry();
        EXPECT_EQ(now.topLeft() - was.topLeft(), QPoint(c.x, c.y)) << c.id;
        EXPECT_EQ(now.size() - was.size(), QSize(c.w, c.h)) << c.id;
    }
    // Never smaller than designed.
    dlg.resize(100, 100);
    QApplication::processEvents();
    // Shrinking to 100 by 100 stops at the designed size, so Cancel, which moves with the right
    // edge, is back where it started.
    EXPECT_EQ(Control<QWidget>(IDC_BUTTON_CANCEL)->geometry(), before[IDC_BUTTON_CANCEL]);
}

TEST_F(MainDlgTest, TotalProgressKeepsItsRangeForMinusOneAndDrivesTheTaskbar)
{
    dlg.SetTotalProgress(2, 10); // no taskbar object before the window is shown: only the bar
    ExpectBar(dlg.m_progressTotal, 2, 10);
    EXPECT_EQ(dlg.m_pTaskbarList, nullptr);
    dlg.show();
    ASSERT_NE(dlg.m_pTaskbarList, nullptr);
    const platform::TaskbarProgress& taskbar = *dlg.m_pTaskbarList;
    struct
    {
        int pos, range;
        int barPos, barRange;
        int state;
        uint64_t completed, total;
    } cases[] = {
        {4, -1, 4, 10, TBPF_NORMAL, 4, 10},        // -1 keeps the range
        {0, 5, 0, 5, TBPF_NOPROGRESS, 0, 5},       // 0: no progress indicator
        {7, 5, 5, 5, TBPF_NORMAL, 7, 5},           // the bar clamps, the taskbar gets the value
        {-1, -1, 0, 5, TBPF_NOPROGRESS, ~0ull, 5}, // sign-extended
        {1, 0, 0, 0, TBPF_NOPROGRESS, 1, 0},       // 0-0 clears the button: no share to show
    };
    for (const auto& c : cases)
    {
        // The cases run in order and build on each other, since -1 keeps the range of the call
        // before; for example pos 7 of range 5 shows 5 of 5 on the bar while the taskbar gets 7 of
        // 5.
        dlg.SetTotalProgress(c.pos, c.range);
        ExpectBar(dlg.m_progressTotal, c.barPos, c.barRange);
        EXPECT_EQ(taskbar.State(), c.state) << c.pos << "," << c.range;
        EXPECT_EQ(taskbar.Completed(), c.completed) << c.pos << "," << c.range;
        EXPECT_EQ(taskbar.Total(), c.total) << c.pos << "," << c.range;
    }
}

TEST_F(MainDlgTest, DownloadProgressShowsKilobytesAfterTheStatus)
{
    dlg.SetStatusText(QStringLiteral("Downloading Alpha"));
    EXPECT_EQ(dlg.m_staticStatus.text(), QStringLiteral("Downloading Alpha"));
    struct
    {
        int pos, range;
        int barPos, barRange;
        const char* status;
    } cases[] = {
        {0, 0, 0, 0, "Downloading Alpha"}, // just begun: status left as it was
        {1263616, 2097152, 1263616, 2097152, "Downloading Alpha - 1,234/2,048 KB"},
        {1536, 2500000, 1536, 2500000, "Downloading Alpha - 1/2,441 KB"},
        {2048000, -1, 2048000, 2500000, "Downloading Alpha - 2,000/2,441 KB"}, // -1 keeps the range
        {5, 0, 0, 0, "Downloading Alpha - 2,000/2,441 KB"},
    };
    for (const auto& c : cases)
    {
        // 1,263,616 / 1024 = 1,234 KB of 2,097,152 / 1024 = 2,048; 1,536 bytes round down to 1 KB
        // and 2,500,000 to 2,441; range 0 resets the bar but leaves the last status text.
        dlg.SetDownloadProgress(c.pos, c.range);
        ExpectBar(dlg.m_progressCurrent, c.barPos, c.barRange);
        EXPECT_EQ(dlg.m_staticStatus.text(), QString::fromUtf8(c.status)) << c.pos;
    }
    // m_strStatus keeps the text without the kilobyte part, so each update builds the line from it
    // again.
    EXPECT_EQ(dlg.m_strStatus, QStringLiteral("Downloading Alpha"));
    ExpectBar(dlg.m_progressTotal, 0, 0); // untouched
}

TEST_F(MainDlgTest, CardCountAndButtonStates)
{
    dlg.UpdateCardCount();
    EXPECT_EQ(dlg.m_staticCount.text(), QStringLiteral("0 Cards"));
    EXPECT_FALSE(dlg.m_bSaved); // also when nothing changed
    // Set by hand so that the next UpdateCardCount can be seen to clear it once cards change.
    dlg.m_bSaved = true;
    dlg.m_cards.AddCard(Card(1));
    dlg.UpdateCardCount();
    EXPECT_EQ(dlg.m_staticCount.text(), QStringLiteral("1 Cards"));
    for (int id = 2; id <= 1024; ++id)
        dlg.m_cards.AddCard(Card(id));
    dlg.UpdateCardCount();
    // The count gets a thousands separator.
    EXPECT_EQ(dlg.m_staticCount.text(), QStringLiteral("1,024 Cards"));
    EXPECT_FALSE(dlg.m_bSaved);

    auto states = [&]
    {
        return std::vector<bool>{dlg.m_btnDownload.isEnabled(), dlg.m_btnSave.isEnabled(),
                                 dlg.m_btnImages.isEnabled(), dlg.m_btnCancel.isEnabled()};
    };
    // Running leaves only Cancel enabled, DisableCancelButton turns that off too, and idle enables
    // the other three but not Cancel.
    dlg.SetRunningState();
    EXPECT_EQ(states(), std::vector<bool>({false, false, false, true}));
    dlg.DisableCancelButton();
    EXPECT_EQ(states(), std::vector<bool>({false, false, false, false}));
    dlg.SetIdleState();
    EXPECT_EQ(states(), std::vector<bool>({true, true, true, false}));
}

TEST_F(MainDlgTest, EnterAndEscapeDoNotCloseTheWindow)
{
    dlg.show();
    QApplication::processEvents();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // result 0 shows that neither key finished the dialog.
    EXPECT_EQ(dlg.result(), 0);
}

// A worker changes and reads the list and reports as a download does while the UI thread draws the grid and
// reads tooltips; built with ThreadSanitizer this shows that every change is handed to the UI thread.
TEST_F(MainDlgTest, AWorkerHammersTheListAndReportsWhileTheUiDraws)
{
    dlg.show();
    CCardListCtrl& grid = dlg.m_listCards;
    CCardList& cards = dlg.m_cards;
    MessageBoxScript boxes;
    std::atomic<bool> done{false};
    // Filled only by the worker and read after join, which makes its writes visible on this
    // thread.
    std::vector<int> readCounts; // what the worker's reads saw after each batch
    FIBITMAP* dib = FreeImage_Allocate(60, 40, 24);
    std::thread worker(
        [&]
        {
            for (int batch = 0; batch < 20; ++batch)
            {
                // Five groups of ten cards per batch, with download progress reported after each
                // group.
                for (int i = 0; i < 50; i += 10)
                {
                    dlg.ChangeCards(
                        [&](CCardList& list)
                        {
                            for (int k = i; k < i + 10; ++k)
                            {
                                // Ids never repeat across batches: batch 1 starts at 1050.
                                const int id = 1000 + batch * 50 + k;
                                list.AddCard(Card(id));
                                // k = 0, 5, ..., 45 gives ten variants a batch, each with an id
                                // 500000 above its card.
                                if (k % 5 == 0)
                                    list.InsertCardVariant(QString::number(id), QString::number(id + 500000),
                                                           QStringLiteral("1"), 1);
                                if (k % 7 == 0)
                                    list.UpdateCardDetails(
                                        QString::number(id), QStringLiteral("P"), QStringLiteral("T"),
                                        QStringLiteral("Printed\nrules"), QStringLiteral("Flavor"), QString(),
                                        QStringLiteral("1"), QStringLiteral("Artist"),
                                        QStringLiteral("Ruling"));
                            }
                        });
                    dlg.SetDownloadProgress(i * 1024, 50 * 1024);
                }
                // The first card of the batch, k = 0, is removed; it is one of the cards with a
                // variant.
                dlg.ChangeCards([&](CCardList& list)
                                { list.DeleteCard(QString::number(1000 + batch * 50)); });
                // The second card of each batch gets the thumbnail, which makes 20 images after 20
                // batches.
                dlg.SetCardThumbnail(QString::number(1001 + batch * 50), MakeCardThumbnail(dib));
                dlg.SetStatusText(QStringLiteral("Batch %1").arg(batch));
                dlg.SetTotalProgress(batch + 1, 20);
                dlg.UpdateCardCount();
                // Reads the list right after the worker's own changes and records its row count.
                dlg.ReadCards(
                    [&](const CCardList& list)
                    {
                        const int rows = list.GetItemCount();
                        readCounts.push_back(rows);
                        if (rows > 0)
                            (void)list.GetCard(rows - 1)->m_fields[FIELD_NAME].size();
                        (void)list.GetCardName(QString::number(1001 + batch * 50));
                    });
            }
            // The worker sets done only after this box returns, so the UI loop below keeps
            // processing events until then.
            platform::MessageBox(QStringLiteral("Done?"), MB_YESNO | MB_ICONQUESTION);
            done = true;
        });
    int tips = 0;
    // The UI thread processes events, repaints the grid and asks for tooltips down the rules
    // column while the worker runs.
    while (!done)
    {
        QApplication::processEvents();
        grid.viewport()->repaint();
        for (int y = 30; y < grid.viewport()->height(); y += 37)
            tips += grid.ToolTipTextAt(QPoint(grid.columnViewportPosition(FIELD_RULES) + 20, y)).isEmpty()
                        ? 0
                        : 1;
    }
    worker.join();
    QApplication::processEvents();
    FreeImage_Unload(dib);
    // 20 × 49 cards are left after each batch's removal, plus 20 × 10 variants: 980 + 200 = 1,180.
    EXPECT_EQ(cards.GetItemCount(), 20 * 49 + 20 * 10);
    // Each read saw every change the worker made before it: 50 cards, 10 variants and one removal a batch.
    ASSERT_EQ(readCounts.size(), 20u);
    // Batch 0 reads 50 + 10 - 1 = 59 rows, and each later batch adds 59 more.
    for (int batch = 0; batch < 20; ++batch)
        EXPECT_EQ(readCounts[size_t(batch)], (batch + 1) * 59) << batch;
    EXPECT_EQ(grid.model()->rowCount(), cards.GetItemCount());
    EXPECT_EQ(grid.GetImageCount(), 20);
    EXPECT_EQ(dlg.m_staticCount.text(), QStringLiteral("1,180 Cards"));
    EXPECT_EQ(dlg.m_staticStatus.text(), QStringLiteral("Batch 19"));
    EXPECT_EQ(boxes.Count(), 1u);
    // The tooltip calls are there to run alongside the worker; this check only keeps their count
    // in use.
    EXPECT_GE(tips, 0);
}
