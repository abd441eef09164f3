// One run of the program as a user drives it: download a set from the site, save it in every format,
// New with the unsaved question, Open, Append, and close during a download with No and with Yes.
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "app/Settings.h"
#include "common/FileDialogScript.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel the download in progress?");
const QString kUnsavedQuestion =
    QStringLiteral("The current card database is not saved. Do you want to save it now?");

QStringList Rows(const CCardList& list)
{
    QStringList rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows << list.GetRowText(i);
    return rows;
}

QByteArray Head(const QString& path, int n)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(n);
}

TEST(WholeRun, DownloadSaveEveryTypeNewOpenAppendAndClose)
{
    QStandardPaths::setTestModeEnabled(true);
    tsim::Server server;
    ASSERT_TRUE(server.Start());
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    unsetenv("no_proxy");
    const QString oldDir = QDir::currentPath();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    MessageBoxScript boxes;
    FileDialogScript dialogs;
    {
        CMainDlg dlg;
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        auto action = [&](unsigned id) { return dlg.m_commands.at(id); };

        // The built-in set list, whatever earlier tests stored.
        dlg.m_strSetList = GetBuiltInSetList();
        dlg.ParseSetList(-1);

        // Download one set with the button.
        const int set = dlg.m_comboSets.findText(QStringLiteral("Crown Unbound"));
        ASSERT_GE(set, 0);
        dlg.m_comboSets.setCurrentIndex(set);
        dlg.m_checkAllAfter.setChecked(false);
        QTest::mouseClick(dlg.findChild<QPushButton*>(ControlName(IDC_BUTTON_DOWNLOAD)), Qt::LeftButton);
        ASSERT_TRUE(IsWorkerRunning());
        platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
        WaitForWorker();
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts().join(u'|').toStdString();
        const QStringList downloaded = Rows(dlg.m_cards);
        const int n = int(downloaded.size());
        ASSERT_GT(n, 0);
        EXPECT_FALSE(dlg.m_bSaved);
        EXPECT_TRUE(dlg.m_staticCount.text().endsWith(QStringLiteral(" Cards")));

        // Save As every type, through the menu.
        const struct
        {
            const char* name;
            QByteArray head;
        } types[] = {
            {"set.xml", "\xEF\xBB\xBF<?xml"},
            {"set.csv", "\xEF\xBB\xBF"},
            {"set-excel.csv", "\xFF\xFE"},
            {"set.cpp", ""},
            {"set.java", ""},
            {"set.php", "<?php"},
            {"set.json", ""},
            {"set.db", "SQLite format 3"},
        };
        for (int type = 0; type < 8; ++type)
        {
            SCOPED_TRACE(type);
            dialogs.Answer(path(types[type].name), type);
            action(ID_FILE_SAVE_AS)->trigger();
            EXPECT_TRUE(dlg.m_bSaved);
            EXPECT_EQ(dlg.m_strPath, path(types[type].name));
            EXPECT_EQ(dlg.m_nFileType, type);
            EXPECT_GT(QFileInfo(path(types[type].name)).size(), 100);
            EXPECT_TRUE(Head(path(types[type].name), 16).startsWith(types[type].head));
        }
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join(u'|').toStdString();

        // Append the XML file: the same ids replace their rows; the database is unsaved without a path.
        dialogs.Answer(path("set.xml"), 0);
        action(ID_FILE_APPEND)->trigger();
        EXPECT_EQ(dlg.m_cards.GetItemCount(), n);
        EXPECT_FALSE(dlg.m_bSaved);
        EXPECT_TRUE(dlg.m_strPath.isEmpty());

        // New with its key: the unsaved question, No clears the grid.
        boxes.Answer(IDNO);
        QTest::keyClick(&dlg, Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Texts()[0], kUnsavedQuestion);
        EXPECT_EQ(dlg.m_cards.GetItemCount(), 0);
        EXPECT_EQ(dlg.m_staticCount.text(), QStringLiteral("0 Cards"));

        // Open with its key reads back exactly what was downloaded; no question now.
        dialogs.Answer(path("set.xml"), 0);
        QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(Rows(dlg.m_cards), downloaded);
        EXPECT_TRUE(dlg.m_bSaved);
        EXPECT_EQ(dlg.m_strPath, path("set.xml"));

        // Append the UTF-8 CSV and the Excel CSV: every card again, by id.
        dialogs.Answer(path("set.csv"), 1);
        action(ID_FILE_APPEND)->trigger();
        dialogs.Answer(path("set-excel.csv"), 2);
        action(ID_FILE_APPEND)->trigger();
        EXPECT_EQ(Rows(dlg.m_cards), downloaded);
        EXPECT_FALSE(dlg.m_bSaved);
        EXPECT_EQ(boxes.Count(), 1u) << boxes.Texts().join(u'|').toStdString();

        // A download of every later set, held on its first page; closing asks first.
        server.AddFault({"output=spoiler", tsim::Fault::StallBody, -1, 20000});
        dlg.m_checkAllAfter.setChecked(true);
        dlg.m_comboSets.setCurrentIndex(0);
        action(ID_DOWNLOAD_DATABASE)->trigger();
        ASSERT_TRUE(IsWorkerRunning());
        boxes.Answer(IDNO);
        EXPECT_FALSE(dlg.close());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(IsWorkerRunning());

        // Yes: the download ends while the window still serves it (its cancel message shows), then the
        // unsaved question; No closes.
        boxes.Answer(IDYES);
        boxes.Answer(IDOK);
        boxes.Answer(IDNO);
        EXPECT_TRUE(dlg.close());
        EXPECT_FALSE(IsWorkerRunning());
        EXPECT_FALSE(dlg.isVisible());
        const QStringList texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 5);
        EXPECT_EQ(texts[1], kCancelQuestion);
        EXPECT_EQ(texts[2], kCancelQuestion);
        EXPECT_EQ(texts[3], QStringLiteral("Download canceled."));
        EXPECT_EQ(texts[4], kUnsavedQuestion);
        EXPECT_TRUE(dlg.m_staticStatus.text().endsWith(QStringLiteral(" - Canceled")))
            << dlg.m_staticStatus.text().toStdString();
    }
    GetHttpClient()->Close();
    unsetenv("http_proxy");
    QDir::setCurrent(oldDir);
}
} // namespace
