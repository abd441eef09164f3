// The file dialogs: filters by index, "*.*" for every file, and the current directory they leave behind.
#include "platform/FileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Filter indexes 0 to 2. The "*.*" at index 2 is checked to match names without a dot.
const QStringList kFilters{QStringLiteral("XML Card Databases (*.xml)"),
                           QStringLiteral("TSV (Tab delimited) (*.tsv *.csv *.txt)"),
                           QStringLiteral("All Files (*.*)")};

// Runs the real dialog; inspect runs on it once it is shown and must close it.
platform::FileDialogResult RunDialog(const platform::FileDialogRequest& request,
                                     const std::function<void(QFileDialog*)>& inspect)
{
    // The zero-delay timer fires from the dialog's own modal loop, after ShowFileDialog has shown
    // it. Capturing by reference is fine because ShowFileDialog does not return until the dialog
    // closes.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           inspect(dialog);
                       });
    return platform::ShowFileDialog(nullptr, request);
}

// Each test runs with the current directory set to a fresh temporary folder holding three empty
// files. TearDown restores the old directory, so later tests do not run in a deleted folder.
struct FileDialogTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        // "README" has no dot; it is the name that "*.*" must still match.
        for (const char* name : {"a.xml", "b.txt", "README"})
        {
            // Opening for writing creates the empty file; QFile closes it when it leaves scope.
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }

    QTemporaryDir m_dir;
    QString m_oldDir;
};

TEST_F(FileDialogTest, OpenPreselectsItsFilterAndAllFilesMatchesNamesWithoutADot)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.filters = kFilters;
    for (int index : {0, 2})
    {
        request.filterIndex = index;
        QStringList nameFilters;
        QString selected;
        const platform::FileDialogResult result = RunDialog(request,
                                                            [&](QFileDialog* dialog)
                                                            {
                                                                selected = dialog->selectedNameFilter();
                                                                auto* model =
                                                                    dialog->findChild<QFileSystemModel*>();
                                                                ASSERT_NE(model, nullptr);
                                                                // The file system model's name filters show what the
                                                                // dialog actually lists.
                                                                nameFilters = model->nameFilters();
                                                                dialog->reject();
                                                            });
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(selected, kFilters[index]);
        // "*.*" becomes "*", so README is listed; the XML filter stays "*.xml".
        EXPECT_EQ(nameFilters,
                  index == 2 ? QStringList{QStringLiteral("*")} : QStringList{QStringLiteral("*.xml")});
    }
    // A rejected dialog leaves the current directory alone. canonicalPath is used because the
    // temporary path may go through a symlink.
    EXPECT_EQ(QDir::currentPath(), QDir(m_dir.path()).canonicalPath());
}

TEST_F(FileDialogTest, AnAcceptedFileMovesTheCurrentDirectoryAFolderDoesNot)
{
    // A second temporary folder, so that a move of the current directory is visible.
    QTemporaryDir other;
    QDir(other.path()).mkdir(QStringLiteral("sub"));
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.filters = kFilters;
    // Filter 1 is TSV while defaultSuffix is xml; the result below gets ".tsv", so the chosen
    // filter's first extension wins over the default suffix.
    request.filterIndex = 1;
    request.defaultSuffix = QStringLiteral("xml");
    const platform::FileDialogResult saved = RunDialog(request,
                                                       [&](QFileDialog* dialog)
                                                       {
                                                           dialog->setDirectory(other.path() + "/sub");
                                                           dialog->selectFile(QStringLiteral("cards"));
                                                           QMetaObject::invokeMethod(dialog, "accept");
                                                       });
    ASSERT_TRUE(saved.accepted);
    EXPECT_EQ(saved.filterIndex, 1);
    // A name typed without an extension gets the chosen filter's.
    EXPECT_EQ(QFileInfo(saved.path).fileName(), QStringLiteral("cards.tsv"));
    // Saving a file moves the current directory to that file's folder.
    EXPECT_EQ(QDir::currentPath(), QDir(other.path() + "/sub").canonicalPath());

    platform::FileDialogRequest folder;
    folder.kind = platform::FileDialogRequest::Folder;
    folder.title = QStringLiteral("A folder will be created in the location you select.");
    // Starts from the current directory, which is now other/sub after the save.
    folder.initialPath = QDir::currentPath();
    QString title, start;
    const platform::FileDialogResult chosen = RunDialog(folder,
                                                        [&](QFileDialog* dialog)
                                                        {
                                                            title = dialog->windowTitle();
                                                            start = dialog->directory().absolutePath();
                                                            // Picks the fixture's folder, which differs from the
                                                            // starting folder.
                                                            dialog->selectFile(m_dir.path());
                                                            QMetaObject::invokeMethod(dialog, "accept");
                                                        });
    ASSERT_TRUE(chosen.accepted);
    EXPECT_EQ(title, folder.title);
    EXPECT_EQ(QDir(start).canonicalPath(), QDir(other.path() + "/sub").canonicalPath());
    EXPECT_EQ(QDir(chosen.path).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    // Choosing a folder leaves the current directory where the save put it.
    EXPECT_EQ(QDir::currentPath(), QDir(other.path() + "/sub").canonicalPath());
}
} // namespace
