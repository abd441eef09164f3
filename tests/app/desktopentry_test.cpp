// The desktop entry that docks match the window and its launcher progress to.
#include "app/MainApp.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(DesktopEntry, NamesTheProgramAndItsIcon)
{
    QFile file(QStringLiteral(KESTRELON_SOURCE_DIR "/res/kestrelon.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    QMap<QString, QString> keys;
    for (const QString& line : lines.mid(1))
    {
        const qsizetype eq = line.indexOf(u'=');
        ASSERT_GT(eq, 0) << line.toStdString();
        EXPECT_FALSE(keys.contains(line.left(eq))) << line.toStdString();
        keys.insert(line.left(eq), line.mid(eq + 1));
    }
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Kestrelon"));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("kestrelon"));
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("kestrelon"));
    EXPECT_TRUE(keys.value(QStringLiteral("Categories")).endsWith(u';'));
    // The icon installed beside it, under the name the entry gives.
    EXPECT_FALSE(QIcon(QStringLiteral(KESTRELON_SOURCE_DIR "/res/icons/kestrelon.svg")).pixmap(48).isNull());

    // Not under the thread sanitizer: it takes the validator's start for a fork of this many-threaded
    // process and ends the next test that starts a thread. The other builds run it.
#if defined(__SANITIZE_THREAD__)
    const QString validator;
#else
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
#endif
    if (!validator.isEmpty())
    {
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validator, {file.fileName()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0);
        EXPECT_EQ(check.readAll(), QByteArray());
    }
}

TEST(DesktopEntry, TheApplicationGivesItsName)
{
    CMainApp::InitIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("kestrelon"));
    EXPECT_EQ(QGuiApplication::applicationName(), QStringLiteral("Kestrelon"));
}
