// The file dialogs start in the documents folder: the desktop's one, or the home folder where the
// account has none, never the folder the program was started from.
#include "app/DocumentsFolder.h"
#include "app/MainDlg.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Points HOME and the XDG configuration at a fresh folder while it lives.
class FreshAccount
{
public:
    FreshAccount()
        : m_bOldTestMode(QStandardPaths::isTestModeEnabled()), m_oldHome(qgetenv("HOME")),
          m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldDir(QDir::currentPath())
    {
        // Qt's test mode leaves the desktop's folders unread.
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", QFile::encodeName(Home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home() + QStringLiteral("/.config")));
        QDir(Home()).mkpath(QStringLiteral(".config"));
    }
    ~FreshAccount()
    {
        QStandardPaths::setTestModeEnabled(m_bOldTestMode);
        qputenv("HOME", m_oldHome);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        QDir::setCurrent(m_oldDir);
    }
    QString Home() const { return m_home.path(); }
    void SetDocumentsEntry(const QByteArray& value)
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        ASSERT_TRUE(config.startsWith(Home()));
        ASSERT_TRUE(QDir(config).mkpath(QStringLiteral(".")));
        QFile file(config + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"" + value + "\"\n");
    }

private:
    QTemporaryDir m_home;
    bool m_bOldTestMode;
    QByteArray m_oldHome, m_oldConfig;
    QString m_oldDir;
};
} // namespace

TEST(DocumentsFolder, TheDesktopsFolderOrElseHome)
{
    struct Case
    {
        const char* entry;  // XDG_DOCUMENTS_DIR in user-dirs.dirs; null: no such file
        const char* folder; // made under the home folder; null: none
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, ""},                // nothing set up: home
        {nullptr, "Documents", "/Documents"},  // the default folder, there
        {"$HOME/Papers", "Papers", "/Papers"}, // the desktop's own choice
        {"$HOME/Papers", nullptr, ""},         // its choice is gone: home
        {"$HOME/Papers", "Documents", ""},     // no guessing at ~/Documents then
    };
    for (const Case& c : cases)
    {
        FreshAccount account;
        if (c.entry)
            account.SetDocumentsEntry(c.entry);
        if (c.folder)
        {
            ASSERT_TRUE(QDir(account.Home()).mkdir(QString::fromLatin1(c.folder)));
        }
        EXPECT_EQ(GetDocumentsFolder(), account.Home() + QString::fromLatin1(c.expected))
            << (c.entry ? c.entry : "-") << " " << (c.folder ? c.folder : "-");
    }
}

TEST(DocumentsFolder, TheWindowStartsInTheHomeFolderOfAFreshAccount)
{
    FreshAccount account;
    CMainDlg dlg;
    EXPECT_EQ(QDir::currentPath(), QDir(account.Home()).canonicalPath());
}
