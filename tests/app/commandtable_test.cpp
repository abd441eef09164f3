// The command table of the main window: enable and check rules on the menu, the gate in front of every
// command, the download commands' checks and folder prompts, and closing during a download.
#include "TessarilSim.h"
#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "app/StartDownload.h"
#include "app/TextEditDlg.h"
#include "common/FileDialogScript.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel the download in progress?");
// How long the stalled page holds back its body. Closing with Yes must finish in under a quarter
// of this, 5000 ms, so a cancel that waited out the stall would fail.
constexpr int kStallMs = 20000;
const QString kUnsavedQuestion =
    QStringLiteral("The current card database is not saved. Do you want to save it now?");

// Builds a card that differs from the others only in its number and its name ("Card 2" for id 2),
// so that several can sit in the grid together.
CCardInfo Card(int id)
{
    CCardInfo card(QString::number(id), QStringLiteral("Card %1").arg(id), QStringLiteral("{U}"),
                   QStringLiteral("Blue"), QStringLiteral("Instant"), QStringLiteral("Alpha"),
                   QStringLiteral("Rare"), QString(), QString(), QStringLiteral("Draw a card."),
                   QStringLiteral("Alpha"));
    card.BuildDisplay();
    return card;
}

class CommandTable : public ::testing::Test
{
protected:
    // Test mode is on for the whole suite, so the standard writable locations point at Qt's test
    // folders and not the account's own.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    // The proxy goes to the simulator before the dialog is built, and no_proxy is cleared so that
    // no host gets past it; the current directory is saved because saving a database moves it.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        setenv("http_proxy", m_server.ProxyUrl().c_str(), 1);
        unsetenv("no_proxy");
        m_oldDir = QDir::currentPath();
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->m_checkAllAfter.setChecked(false);
    }
    void TearDown() override
    {
        // The dialog goes first, so any download it still runs has ended before the shared HTTP
        // client is closed.
        m_dlg.reset();
        GetHttpClient()->Close();
        unsetenv("http_proxy");
        // Puts back the directory that SaveDatabaseAs or a chosen file left current.
        QDir::setCurrent(m_oldDir);
    }
    // Keeps the first page from finishing, so that the download runs until it is cancelled.
    void StallTheSite() { m_server.AddFault({"output=spoiler", tsim::Fault::StallBody, -1, kStallMs}); }
    // Menu commands are reached through the dialog's command table by their id, so a test can
    // trigger one or read its enabled and checked state without opening a menu.
    QAction* Action(unsigned id) { return m_dlg->m_commands.at(id); }
    QPushButton* Button(int id) { return m_dlg->findChild<QPushButton*>(ControlName(id)); }
    // The three cards are put straight into the grid and never saved, so any close afterwards
    // meets the unsaved question. Later checks expect exactly 3 items.
    void AddUnsavedCards()
    {
        for (int id = 1; id <= 3; ++id)
            m_dlg->m_cards.AddCard(Card(id));
        m_dlg->UpdateCardCount();
    }

    tsim::Server m_server;
    QString m_oldDir;
    std::unique_ptr<CMainDlg> m_dlg;
};

// Commands that are enabled only while no worker runs. The list after it holds commands that stay
// enabled during a download.
const unsigned kIdleCommands[] = {ID_FILE_NEW,        ID_FILE_OPEN,           ID_FILE_APPEND,
                                  ID_FILE_SAVE,       ID_FILE_SAVE_AS,        ID_DOWNLOAD_DATABASE,
                                  ID_DOWNLOAD_IMAGES, ID_DOWNLOAD_SETSYMBOLS, ID_DOWNLOAD_MANASYMBOLS};
const unsigned kAlwaysCommands[] = {ID_FILE_EXIT,        ID_EDIT_SETLIST,      ID_EDIT_SYMBOLLIST,
                                    ID_VIEW_SKIN,        ID_OPTIONS_EXTRAINFO, ID_OPTIONS_IMAGEFORMATS,
                                    ID_HELP_INFORMATION, ID_HELP_ABOUT};

TEST_F(CommandTable, EnableRulesFollowTheWorkerAndTheCancelFlag)
{
    StallTheSite();
    AddUnsavedCards();
    for (unsigned id : kIdleCommands)
        EXPECT_TRUE(Action(id)->isEnabled()) << id;
    EXPECT_FALSE(Action(ID_DOWNLOAD_CANCEL)->isEnabled());

    MessageBoxScript boxes;
    FileDialogScript dialogs;
    // The download runs against the stalled site, so the worker stays alive for every check until
    // the confirmed cancel.
    Action(ID_DOWNLOAD_DATABASE)->trigger();
    ASSERT_TRUE(IsWorkerRunning());
    for (unsigned id : kIdleCommands)
        EXPECT_FALSE(Action(id)->isEnabled()) << id;
    for (unsigned id : kAlwaysCommands)
        EXPECT_TRUE(Action(id)->isEnabled()) << id;
    EXPECT_TRUE(Action(ID_DOWNLOAD_CANCEL)->isEnabled());

    // A disabled command does not run, whatever reaches it: no question, no dialog, the grid unchanged.
    for (unsigned id : kIdleCommands)
        m_dlg->OnCommand(id);
    // Shortcuts reach the same gate as direct OnCommand calls and the menu.
    QTest::keyClick(m_dlg.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(m_dlg.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(m_dlg->m_cards.GetItemCount(), 3);

    // StartDownload itself ignores a second job.
    StartDownload(m_dlg.get(), ID_DOWNLOAD_DATABASE, nullptr);
    // The second StartDownload call raised no box and left Cancel as it was, so the running job
    // was left alone.
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(Button(IDC_BUTTON_CANCEL)->isEnabled());

    // A confirmed cancel disables Cancel at once; the rule then refuses it.
    boxes.Answer(IDYES);
    Action(ID_DOWNLOAD_CANCEL)->trigger();
    EXPECT_TRUE(GetHttpClient()->m_bCancel.load());
    EXPECT_FALSE(Action(ID_DOWNLOAD_CANCEL)->isEnabled());
    EXPECT_FALSE(Button(IDC_BUTTON_CANCEL)->isEnabled());
    // The count is taken after the Yes, so a second Cancel that asked again would raise it.
    const size_t asked = boxes.Count();
    m_dlg->OnCommand(ID_DOWNLOAD_CANCEL);
    EXPECT_EQ(boxes.Count(), asked);

    // Once the worker is gone the idle commands come back, and Cancel goes grey again even though
    // the cancel flag was set.
    WaitForWorker();
    for (unsigned id : kIdleCommands)
        EXPECT_TRUE(Action(id)->isEnabled()) << id;
    EXPECT_FALSE(Action(ID_DOWNLOAD_CANCEL)->isEnabled());
    EXPECT_TRUE(Button(IDC_BUTTON_DOWNLOAD)->isEnabled());
}

TEST_F(CommandTable, OptionCommandsSetTheirMarks)
{
    // The values are set behind the menu's back, and UpdateCommandStates brings the marks in line
    // with them. Language 0 is English, 4 is German and 10 is Spanish here.
    m_dlg->m_nLanguage = 0;
    m_dlg->m_bExtraInfo = 0;
    m_dlg->m_nSymbolSize = 1;
    m_dlg->UpdateCommandStates();
    EXPECT_TRUE(Action(ID_LANGUAGE_ENGLISH)->isChecked());
    EXPECT_TRUE(Action(ID_SYMBOLSIZE_SMALL)->isChecked());
    EXPECT_FALSE(Action(ID_SYMBOLSIZE_LARGE)->isChecked());

    Action(ID_LANGUAGE_GERMAN)->trigger();
    EXPECT_EQ(m_dlg->m_nLanguage, 4);
    EXPECT_TRUE(Action(ID_LANGUAGE_GERMAN)->isChecked());
    EXPECT_FALSE(Action(ID_LANGUAGE_ENGLISH)->isChecked());

    Action(ID_OPTIONS_EXTRAINFO)->trigger();
    EXPECT_EQ(m_dlg->m_bExtraInfo, 1);
    EXPECT_TRUE(Action(ID_OPTIONS_EXTRAINFO)->isChecked());
    Action(ID_OPTIONS_EXTRAINFO)->trigger();
    EXPECT_EQ(m_dlg->m_bExtraInfo, 0);
    EXPECT_FALSE(Action(ID_OPTIONS_EXTRAINFO)->isChecked());

    Action(ID_SYMBOLSIZE_LARGE)->trigger();
    Action(ID_SYMBOLSIZE_SMALL)->trigger();
    // Starting from 1, Large then Small ends at 4 with only Large marked. Each size command flips
    // its own mark; it does not pick a single size.
    EXPECT_EQ(m_dlg->m_nSymbolSize, 4);
    EXPECT_FALSE(Action(ID_SYMBOLSIZE_SMALL)->isChecked());
    EXPECT_TRUE(Action(ID_SYMBOLSIZE_LARGE)->isChecked());

    // A state changed behind the menu's back shows when the menu opens.
    m_dlg->m_nLanguage = 10;
    m_dlg->UpdateCommandStates();
    EXPECT_TRUE(Action(ID_LANGUAGE_SPANISH)->isChecked());
    EXPECT_FALSE(Action(ID_LANGUAGE_GERMAN)->isChecked());
}

// The expected prompts name the folder levels in one fixed order: format, category, set, language.
// The first level reads "a folder for each" and every later one "a subfolder for each". A value
// that names no level gives the plain one-folder sentence.
TEST(ImagesFolderPrompt, NamesEveryFolderRule)
{
    const struct
    {
        int subfolder;
        const char* prompt;
    } cases[] = {
        {0x200,
         "A folder for each image format selected and a subfolder for each set needed will be created in "
         "the location you select."},
        {0x102, "A folder for each category needed will be created in the location you select."},
        {0x212, "A folder for each image format selected and a subfolder for each language needed will be "
                "created in the location you select."},
        {0x002, "A folder will be created in the location you select."},
        {0x331,
         "A folder for each image format selected and a subfolder for each category needed and a "
         "subfolder for each set needed and a subfolder for each language needed will be created in the "
         "location you select."},
        {0x023,
         "A folder for each set needed and a subfolder for each language needed will be created in the "
         "location you select."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainDlg::ImagesFolderPrompt(c.subfolder), QString::fromLatin1(c.prompt)) << c.subfolder;
}

// With no format and no size chosen, each command stops at its option check with an OK box before
// any folder dialog. The button and the two menu commands give three boxes.
TEST_F(CommandTable, DownloadCommandsCheckTheirOptionsBeforeAskingForAFolder)
{
    MessageBoxScript boxes;
    FileDialogScript dialogs;
    m_dlg->m_nImageFormat = 0;
    m_dlg->m_nSymbolSize = 0;
    QTest::mouseClick(Button(IDC_BUTTON_IMAGES), Qt::LeftButton);
    m_dlg->OnCommand(ID_DOWNLOAD_SETSYMBOLS);
    m_dlg->OnCommand(ID_DOWNLOAD_MANASYMBOLS);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_FALSE(IsWorkerRunning());
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral(
                  "No Image Formats selected. Please select at least one format under the Options menu."));
    for (int i : {1, 2})
        EXPECT_EQ(shown[i].text,
                  QStringLiteral(
                      "No Symbol Sizes selected. Please select at least one size under the Options menu."));
    for (const auto& box : shown)
        EXPECT_EQ(box.flags, unsigned(MB_OK));
}

TEST_F(CommandTable, TheFolderPromptStartsWhereTheLastFileDialogLeftOff)
{
    QTemporaryDir dir;
    AddUnsavedCards();
    m_dlg->m_nImageFormat = 3;
    m_dlg->m_nSubfolder = 0x102;
    m_dlg->m_nSymbolSize = 2;
    MessageBoxScript boxes;
    FileDialogScript dialogs;
    // Only this one answer is queued. The save uses it, and the later folder requests find none
    // and count as cancelled.
    dialogs.Answer(dir.filePath(QStringLiteral("cards.xml")), 0);
    ASSERT_TRUE(m_dlg->SaveDatabaseAs());
    const QString here = QDir::currentPath();
    // The canonical path is compared because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(here, QDir(dir.path()).canonicalPath());

    // Cancelled folder dialogs start nothing.
    m_dlg->OnCommand(ID_DOWNLOAD_IMAGES);
    m_dlg->OnCommand(ID_DOWNLOAD_SETSYMBOLS);
    EXPECT_FALSE(IsWorkerRunning());
    EXPECT_TRUE(Button(IDC_BUTTON_DOWNLOAD)->isEnabled());
    auto requests = dialogs.Requests();
    // Three requests: the save dialog, then one folder dialog for each download command.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].kind, platform::FileDialogRequest::Folder);
    EXPECT_EQ(
        requests[1].title,
        QStringLiteral("A folder for each category needed will be created in the location you select."));
    // The folder dialog starts where the save dialog left the current directory.
    EXPECT_EQ(requests[1].initialPath, here);
    EXPECT_EQ(
        requests[2].title,
        QStringLiteral("A folder for each symbol size selected will be created in the location you select."));
    EXPECT_EQ(requests[2].initialPath, here);

    // A chosen folder starts the job and does not become the current directory.
    QTemporaryDir out;
    // This answer is for the mana symbols command only; the folder is used for the job but not
    // made current.
    dialogs.Answer(out.path());
    m_dlg->OnCommand(ID_DOWNLOAD_MANASYMBOLS);
    WaitForWorker();
    EXPECT_EQ(QDir::currentPath(), here);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Checks that no click can land while a finished worker is still being torn down.
TEST_F(CommandTable, TheButtonsComeBackOnlyOnceTheWorkerHasGone)
{
    // Whenever the download button turns enabled, a click on it must find no worker.
    struct Spy : QObject
    {
        std::vector<bool> workerWhenEnabled;
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            // EnabledChange fires on both enabling and disabling. Only the moments the button
            // turns enabled are recorded.
            if (e->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled())
                workerWhenEnabled.push_back(IsWorkerRunning());
            return false;
        }
    } spy;
    Button(IDC_BUTTON_DOWNLOAD)->installEventFilter(&spy);
    // A missing page fails the job at once; its retry prompt is answered No.
    m_server.AddFault({"output=spoiler", tsim::Fault::NotFound, -1, 0});
    // Every box is answered No, including each run's retry prompt, so each job ends as a failure
    // without retrying.
    platform::SetMessageBoxHook([](const QString&, unsigned) { return IDNO; });
    for (int run = 0; run < 3; ++run)
    {
        QTest::mouseClick(Button(IDC_BUTTON_DOWNLOAD), Qt::LeftButton);
        ASSERT_TRUE(IsWorkerRunning());
        // Waits until no worker runs, serving the UI calls it makes in the meantime, which include
        // its retry prompt.
        platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
        WaitForWorker();
        // Enabled together with the menu command.
        EXPECT_TRUE(Action(ID_DOWNLOAD_DATABASE)->isEnabled());
    }
    platform::SetMessageBoxHook({});
    // Three runs give three enables, one when each job ends.
    ASSERT_EQ(spy.workerWhenEnabled.size(), 3u);
    for (bool running : spy.workerWhenEnabled)
        EXPECT_FALSE(running);
}

TEST_F(CommandTable, ClosingDuringADownloadAsksAndNoKeepsItRunning)
{
    StallTheSite();
    AddUnsavedCards();
    m_dlg->show();
    // Only the first cancel question is scripted, and it is answered No.
    MessageBoxScript boxes({IDNO});
    m_dlg->OnCommand(ID_DOWNLOAD_DATABASE);
    ASSERT_TRUE(IsWorkerRunning());

    // The close is refused, the window stays shown and the flag stays clear.
    EXPECT_FALSE(m_dlg->close());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(IsWorkerRunning());
    EXPECT_FALSE(GetHttpClient()->m_bCancel.load());
    EXPECT_TRUE(Button(IDC_BUTTON_CANCEL)->isEnabled());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kCancelQuestion);
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));

    // Yes ends the download first, then asks about the unsaved cards; Cancel keeps the window.
    boxes.Answer(IDYES);
    // The canceled notice comes between the Yes and the unsaved question, so the worker has ended
    // before the unsaved cards are asked about.
    boxes.Answer(IDOK); // the worker's "Download canceled."
    boxes.Answer(IDCANCEL);
    // Times the whole second close, including the wait for the worker to end.
    QElapsedTimer closing;
    closing.start();
    EXPECT_FALSE(m_dlg->close());
    // The worker sees the flag in its wait for the stalled page, long before that page would end.
    EXPECT_LT(closing.elapsed(), kStallMs / 4);
    EXPECT_FALSE(IsWorkerRunning());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(GetHttpClient()->m_bCancel.load());
    const QStringList texts = boxes.Texts();
    // Four texts: the first question answered No, then the second question, the canceled notice
    // and the unsaved question.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[1], kCancelQuestion);
    EXPECT_EQ(texts[2], QStringLiteral("Download canceled."));
    EXPECT_EQ(texts[3], kUnsavedQuestion);
    EXPECT_TRUE(m_dlg->m_staticStatus.text().endsWith(QStringLiteral(" - Canceled")))
        << m_dlg->m_staticStatus.text().toStdString();
    // The download commands are enabled again although the window stayed open.
    EXPECT_TRUE(Action(ID_DOWNLOAD_DATABASE)->isEnabled());

    // With no download the close asks only the unsaved question; No closes the window.
    boxes.Answer(IDNO);
    // Taken after the cancelled close, so exactly one more box is expected from this close.
    const size_t before = boxes.Count();
    EXPECT_TRUE(m_dlg->close());
    EXPECT_FALSE(m_dlg->isVisible());
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Texts().back(), kUnsavedQuestion);
}

TEST_F(CommandTable, ExitClosesThroughTheSameQuestions)
{
    AddUnsavedCards();
    m_dlg->show();
    // Cancel keeps the window on the first Exit. No closes it on the second without saving.
    MessageBoxScript boxes({IDCANCEL, IDNO});
    m_dlg->OnCommand(ID_FILE_EXIT);
    EXPECT_EQ(boxes.Count(), 0u) << "posted, not run at once";
    // The posted close runs only once events are processed.
    QTest::qWait(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(m_dlg->isVisible());
    m_dlg->OnCommand(ID_FILE_EXIT);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_FALSE(m_dlg->isVisible());
}
} // namespace

namespace
{
TEST_F(CommandTable, InformationShowsTheHelpTextReadOnly)
{
    QString title, text;
    bool readOnly = false;
    // The timer fires inside the modal dialog's own loop, because trigger does not return until
    // that dialog ends.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dlg = qobject_cast<CTextEditDlg*>(QApplication::activeModalWidget());
                           // A failed ASSERT here leaves only the lambda, not the test.
                           ASSERT_NE(dlg, nullptr);
                           title = dlg->windowTitle();
                           text = dlg->m_edit->GetText();
                           readOnly = dlg->m_edit->isReadOnly();
                           // Rejecting ends the modal loop so that trigger returns. Without it the
                           // test would hang.
                           dlg->reject();
                       });
    Action(ID_HELP_INFORMATION)->trigger();
    EXPECT_EQ(title, QStringLiteral("Information"));
    EXPECT_TRUE(readOnly);
    // The text is the resource after its byte-order mark, or nothing where the resource is missing.
    QFile resource(kHelpText);
    if (resource.open(QIODevice::ReadOnly))
    {
        QByteArray bytes = resource.readAll();
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        // The three BOM bytes are dropped before decoding.
        EXPECT_EQ(text, QString::fromUtf8(bytes.mid(3)));
    }
    else
    {
        EXPECT_TRUE(text.isEmpty());
    }
}
} // namespace
