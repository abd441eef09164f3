// The file commands of the main window: New, Open, Append, Save and Save As with their dialogs, the
// unsaved-changes question and the current directory they leave behind.
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "common/FileDialogScript.h"
#include "common/MessageBoxScript.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
const QString kUnsavedQuestion =
    QStringLiteral("The current card database is not saved. Do you want to save it now?");

CCardInfo Card(int id)
{
    CCardInfo card(QString::number(id), QStringLiteral("Card %1").arg(id), QStringLiteral("{G}"),
                   QStringLiteral("Green"), QStringLiteral("Creature"), QStringLiteral("Alpha"),
                   QStringLiteral("Common"), QStringLiteral("2"), QStringLiteral("2"),
                   QStringLiteral("Text %1").arg(id), QStringLiteral("Alpha"));
    card.BuildDisplay();
    return card;
}

class FileCommands : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }

    // Cards that a download would have added: the database is unsaved.
    void AddCards(int first, int count)
    {
        for (int id = first; id < first + count; ++id)
            m_dlg.m_cards.AddCard(Card(id));
        m_dlg.UpdateCardCount();
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int Count() { return m_dlg.m_cards.GetItemCount(); }
    QString CountLabel() { return m_dlg.m_staticCount.text(); }

    QTemporaryDir m_dir;
    QString m_oldDir;
    CMainDlg m_dlg;
};

// Save on a database with no path acts as Save As, and a cancelled dialog leaves the flag, path
// and type as they were.
TEST_F(FileCommands, SaveWithoutAPathIsSaveAsAndACancelChangesNothing)
{
    AddCards(1, 3);
    // 6 selects the seventh save filter, JSON, so the request checked below shows that the dialog
    // starts from the current type.
    m_dlg.m_nFileType = 6;
    {
        // With no answer queued, the script cancels the dialog, and no message box may appear for
        // that cancel.
        FileDialogScript dialogs; // cancels
        MessageBoxScript boxes;
        EXPECT_FALSE(m_dlg.SaveDatabase());
        ASSERT_EQ(dialogs.Count(), 1u);
        const platform::FileDialogRequest request = dialogs.Requests()[0];
        EXPECT_EQ(request.kind, platform::FileDialogRequest::Save);
        EXPECT_EQ(request.filterIndex, 6);
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("xml"));
        EXPECT_EQ(request.filters,
                  QStringList({QStringLiteral("XML Card Databases (*.xml)"),
                               QStringLiteral("CSV (UTF-8, Comma delimited) (*.csv)"),
                               QStringLiteral("Excel CSV (UTF-16LE, Tab delimited) (*.csv)"),
                               QStringLiteral("C++ Array (*.cpp)"), QStringLiteral("Java Class (*.java)"),
                               QStringLiteral("PHP Include (*.php)"), QStringLiteral("JSON Object (*.json)"),
                               QStringLiteral("SQLite Database (*.db)")}));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    // A cancelled Save As leaves the saved flag, the path and the file type untouched.
    EXPECT_FALSE(m_dlg.m_bSaved);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    EXPECT_EQ(m_dlg.m_nFileType, 6);

    // The filter decides the format: a .csv name under the XML filter is written as XML.
    FileDialogScript dialogs;
    // Filter index 0 is XML: the name ends in .csv, but the file is written as XML and the type
    // becomes 0.
    dialogs.Answer(Path(QStringLiteral("cards.csv")), 0);
    // Clicking the Save button takes the same path as calling SaveDatabase.
    QTest::mouseClick(m_dlg.findChild<QPushButton*>(ControlName(IDC_BUTTON_SAVE)), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.m_bSaved);
    EXPECT_EQ(m_dlg.m_strPath, Path(QStringLiteral("cards.csv")));
    EXPECT_EQ(m_dlg.m_nFileType, 0);
    QFile file(Path(QStringLiteral("cards.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<ruv_card_information"));
    // The dialog left the current directory where the file went.
    EXPECT_EQ(QDir::currentPath(), QDir(m_dir.path()).canonicalPath());

    // Save with a path writes there without a dialog; the next Save As starts from that name and type.
    AddCards(10, 1);
    EXPECT_TRUE(m_dlg.SaveDatabase());
    EXPECT_EQ(dialogs.Count(), 1u);
    EXPECT_TRUE(m_dlg.m_bSaved);
    // Save As starts from the stored name and type, and it returns false here because no answer is
    // queued for this second request.
    EXPECT_FALSE(m_dlg.SaveDatabaseAs());
    ASSERT_EQ(dialogs.Count(), 2u);
    EXPECT_EQ(dialogs.Requests()[1].initialPath, Path(QStringLiteral("cards.csv")));
    EXPECT_EQ(dialogs.Requests()[1].filterIndex, 0);
}

TEST_F(FileCommands, TheUnsavedQuestionGuardsNew)
{
    // Nothing unsaved: no question.
    {
        MessageBoxScript boxes;
        m_dlg.OnCommand(ID_FILE_NEW);
        EXPECT_EQ(boxes.Count(), 0u);
    }

    AddCards(1, 2);
    // Each case holds the answer given to the question, whether the Save As opened by Yes gets a
    // name, and whether the grid ends empty.
    const struct
    {
        std::vector<int> answers;
        bool saveDialogAccepted;
        bool cleared;
    } cases[] = {
        {{IDCANCEL}, false, false}, // Cancel stops
        {{IDYES}, false, false},    // Yes, but the save was cancelled: stops
        {{IDYES}, true, true},      // Yes, saved: cleared
        {{IDNO}, false, true},      // No: cleared unsaved
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(n);
        // Clearing the path makes Yes go through Save As every time, even after case 2 has saved
        // to a file.
        m_dlg.m_strPath.clear();
        // Case 2 empties the grid, so case 3 needs cards again to be unsaved.
        if (Count() == 0)
            AddCards(1, 2);
        MessageBoxScript boxes(c.answers);
        FileDialogScript dialogs;
        if (c.saveDialogAccepted)
            dialogs.Answer(Path(QStringLiteral("new%1.xml").arg(n)), 0);
        // 3 is set so that the last check can tell a kept type from the 0 set by the save dialog's
        // filter.
        m_dlg.m_nFileType = 3;
        m_dlg.OnCommand(ID_FILE_NEW);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, kUnsavedQuestion);
        // Cancel is the default button, so pressing Enter on the question stops the command.
        EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3));
        EXPECT_EQ(Count() == 0, c.cleared);
        if (c.cleared)
        {
            EXPECT_EQ(CountLabel(), QStringLiteral("0 Cards"));
            EXPECT_TRUE(m_dlg.m_bSaved);
            EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
        }
        else
        {
            EXPECT_FALSE(m_dlg.m_bSaved);
        }
        // The file type stays through New.
        EXPECT_EQ(m_dlg.m_nFileType, c.saveDialogAccepted ? 0 : 3);
        ++n;
    }
}

TEST_F(FileCommands, OpenReplacesAppendAddsAndForgetsThePath)
{
    // Two files are prepared: a.xml with cards 1 to 3 and b.csv with cards 3 to 5, so card 3 is in
    // both.
    AddCards(1, 3);
    FileDialogScript dialogs;
    dialogs.Answer(Path(QStringLiteral("a.xml")), 0);
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());
    m_dlg.m_cards.ClearCards();
    AddCards(3, 3); // 3, 4, 5
    dialogs.Answer(Path(QStringLiteral("b.csv")), 1);
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());

    // Open asks first while unsaved; it clears the grid and reads the file.
    AddCards(100, 1);
    // Card 100 makes the database unsaved, and No lets Open go on without saving.
    MessageBoxScript boxes({IDNO});
    dialogs.Answer(Path(QStringLiteral("a.xml")), 0);
    m_dlg.OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(boxes.Count(), 1u);
    // Card 100 is gone because Open replaced the grid with the three cards of a.xml.
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(CountLabel(), QStringLiteral("3 Cards"));
    EXPECT_TRUE(m_dlg.m_bSaved);
    EXPECT_EQ(m_dlg.m_strPath, Path(QStringLiteral("a.xml")));
    EXPECT_EQ(m_dlg.m_nFileType, 0);
    const platform::FileDialogRequest openRequest = dialogs.Requests().back();
    EXPECT_EQ(openRequest.kind, platform::FileDialogRequest::Open);
    EXPECT_EQ(openRequest.filterIndex, 1); // the CSV type of the last save
    EXPECT_EQ(openRequest.filters, QStringList({QStringLiteral("XML Card Databases (*.xml)"),
                                                QStringLiteral("CSV (Comma delimited) (*.csv)"),
                                                QStringLiteral("TSV (Tab delimited) (*.tsv *.csv *.txt)"),
                                                QStringLiteral("All Files (*.*)")}));

    // Append asks nothing, adds by id, and leaves an unsaved database without a path.
    dialogs.Answer(Path(QStringLiteral("b.csv")), 1);
    m_dlg.OnCommand(ID_FILE_APPEND);
    // The question count stays at 1, so Append asked nothing.
    EXPECT_EQ(boxes.Count(), 1u);
    // Cards 3, 4 and 5 join 1, 2 and 3, and the shared id 3 is not added a second time, which
    // gives 5.
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(CountLabel(), QStringLiteral("5 Cards"));
    EXPECT_FALSE(m_dlg.m_bSaved);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    EXPECT_EQ(m_dlg.m_nFileType, 1);

    // So Save asks for a name, and New asks first.
    const size_t before = dialogs.Count();
    // With no path, Save opens a dialog; the script cancels it and Save returns false.
    EXPECT_FALSE(m_dlg.SaveDatabase());
    EXPECT_EQ(dialogs.Count(), before + 1);
    // The queued Cancel answers New's question, so the five cards stay.
    boxes.Answer(IDCANCEL);
    m_dlg.OnCommand(ID_FILE_NEW);
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(Count(), 5);

    // The open dialog preselects the first filter for a type it cannot read.
    m_dlg.m_nFileType = 4;
    dialogs.Cancel();
    EXPECT_FALSE(m_dlg.OpenDatabase(false));
    EXPECT_EQ(dialogs.Requests().back().filterIndex, 0);
    EXPECT_EQ(Count(), 5);
}

TEST_F(FileCommands, AllFilesChoosesTheReaderByTheExactExtension)
{
    AddCards(1, 2);
    FileDialogScript dialogs;
    dialogs.Answer(Path(QStringLiteral("x.xml")), 0);
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());
    dialogs.Answer(Path(QStringLiteral("x.csv")), 1);
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());
    // Filter 2 writes the Excel CSV format under a name of its own, so its bytes can be copied
    // under .txt and .tsv below.
    dialogs.Answer(Path(QStringLiteral("x.tsvdata")), 2); // Excel CSV: UTF-16LE with tabs
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());

    // The three saved files are read back as bytes, to be written again under other names.
    const QByteArray xml = [&]
    {
        QFile f(Path(QStringLiteral("x.xml")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray csv = [&]
    {
        QFile f(Path(QStringLiteral("x.csv")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray tsv = [&]
    {
        QFile f(Path(QStringLiteral("x.tsvdata")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Each case writes the bytes under the given name and opens the file with filter 3, All Files;
    // type is the reader the open must pick, as shown by m_nFileType.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int type;
    } cases[] = {
        {"a.csv", csv, 1},       {"a.txt", tsv, 2},
        {"a.tsv", tsv, 2},       {"a.CSV", xml, 0}, // capitals: read as XML
        {"noextension", xml, 0}, {"a.dat", xml, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Write(QString::fromLatin1(c.name), c.bytes);
        // No answers the unsaved question if Open asks it; each open replaces the grid, so every
        // case ends with the same two cards.
        MessageBoxScript boxes({IDNO});
        dialogs.Answer(Path(QString::fromLatin1(c.name)), 3);
        EXPECT_TRUE(m_dlg.OpenDatabase(true));
        EXPECT_EQ(Count(), 2);
        EXPECT_EQ(m_dlg.m_nFileType, c.type);
    }
}

TEST_F(FileCommands, AFailedOpenLeavesAnEmptySavedDatabase)
{
    AddCards(1, 4);
    // The XML stops inside an open card element, so reading it fails.
    Write(QStringLiteral("broken.xml"), "<?xml version=\"1.0\"?><ruv_card_information><cards><card>");
    FileDialogScript dialogs;
    MessageBoxScript boxes({IDNO});
    dialogs.Answer(Path(QStringLiteral("broken.xml")), 0);
    // 5 has no open filter; the check below shows that a failed open keeps the type.
    m_dlg.m_nFileType = 5;
    EXPECT_FALSE(m_dlg.OpenDatabase(true));
    ASSERT_EQ(boxes.Count(), 2u); // the unsaved question, then the reader's message
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CountLabel(), QStringLiteral("0 Cards"));
    EXPECT_TRUE(m_dlg.m_bSaved);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    EXPECT_EQ(m_dlg.m_nFileType, 5);

    // New and closing ask nothing now.
    m_dlg.OnCommand(ID_FILE_NEW);
    m_dlg.show();
    EXPECT_TRUE(m_dlg.close());
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(FileCommands, AFailedAppendForgetsThePathAndMarksTheGridUnsaved)
{
    AddCards(1, 2);
    FileDialogScript dialogs;
    dialogs.Answer(Path(QStringLiteral("good.xml")), 0);
    ASSERT_TRUE(m_dlg.SaveDatabaseAs());
    AddCards(3, 1); // the grid now differs from the file, but is saved below as the test's start
    ASSERT_TRUE(m_dlg.SaveDatabase());
    ASSERT_TRUE(m_dlg.m_bSaved);

    // This file breaks off inside the cards element.
    Write(QStringLiteral("broken.xml"), "<?xml version=\"1.0\"?><ruv_card_information><cards>");
    MessageBoxScript boxes;
    dialogs.Answer(Path(QStringLiteral("broken.xml")), 0);
    // Appending the broken file fails after one message; the three cards stay, but the grid is now
    // marked unsaved and the path is dropped.
    EXPECT_FALSE(m_dlg.OpenDatabase(false));
    EXPECT_FALSE(m_dlg.m_bSaved);
    EXPECT_TRUE(m_dlg.m_strPath.isEmpty());
    EXPECT_EQ(CountLabel(), QStringLiteral("3 Cards"));
    EXPECT_EQ(boxes.Count(), 1u);

    // Save no longer writes over the old file without a name being chosen.
    const size_t before = dialogs.Count();
    EXPECT_FALSE(m_dlg.SaveDatabase());
    EXPECT_EQ(dialogs.Count(), before + 1);
    EXPECT_EQ(dialogs.Requests().back().kind, platform::FileDialogRequest::Save);
}

TEST_F(FileCommands, ACancelledOpenChangesNothing)
{
    AddCards(1, 2);
    FileDialogScript dialogs;
    MessageBoxScript boxes({IDNO});
    // No dialog answer is queued, so the open dialog cancels; the grid, the unsaved flag and the
    // current directory all stay as they were.
    m_dlg.OnCommand(ID_FILE_OPEN);
    EXPECT_EQ(Count(), 2);
    EXPECT_FALSE(m_dlg.m_bSaved);
    EXPECT_EQ(QDir::currentPath(), m_oldDir);
}
} // namespace
