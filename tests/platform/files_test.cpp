#include "platform/OpenFile.h"
#include "platform/ProgressCtrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(OpenFile, ReadsOnlyRegularFilesAndNeverBlocksOnAPipe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Kärtchen ☃.xml"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    FILE* out = platform::OpenFile(file, "wb");
    ASSERT_NE(out, nullptr);
    fputs("first", out);
    fclose(out);
    out = platform::OpenFile(file, "w"); // truncates
    ASSERT_NE(out, nullptr);
    fputs("xy", out);
    fclose(out);
    out = platform::OpenFile(file, "ab");
    ASSERT_NE(out, nullptr);
    fputs("z", out);
    fclose(out);

    FILE* in = platform::OpenFile(file, "rb");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof buffer, in), 3u);
    EXPECT_STREQ(buffer, "xyz");
    fclose(in);

    struct Case
    {
        QString path;
        const char* mode;
    } refused[] = {
        {dir.path(), "rb"},                                // a folder
        {dir.path(), "wb"},                                // a folder
        {fifo, "rb"},                                      // a named pipe, no writer
        {fifo, "wb"},                                      // a named pipe, no reader
        {QStringLiteral("/dev/null"), "rb"},               // a device is not a file to read
        {dir.filePath(QStringLiteral("missing")), "rb"},   // nothing there
        {dir.filePath(QStringLiteral("no/such/dir")), "w"} // no folder
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.path.toStdString() + " " + c.mode);
        FILE* f = platform::OpenFile(c.path, c.mode);
        EXPECT_EQ(f, nullptr);
        if (f)
            fclose(f);
    }
    FILE* full = platform::OpenFile(QStringLiteral("/dev/full"), "wb"); // writers' failure tests use it
    ASSERT_NE(full, nullptr);
    fclose(full);
}

TEST(OpenFile, APathHoldingANulNamesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cut = dir.filePath(QStringLiteral("cut"));
    FILE* out = platform::OpenFile(cut, "wb");
    ASSERT_NE(out, nullptr);
    fputs("x", out);
    fclose(out);
    // Cut at the NUL, each path would name "cut": it is neither read, truncated nor made anew.
    for (const char* mode : {"rb", "wb", "ab", "wbx"})
    {
        SCOPED_TRACE(mode);
        errno = 0;
        FILE* f = platform::OpenFile(cut + QChar(u'\0') + QStringLiteral(".tmp"), mode);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(errno, EINVAL); // not EEXIST, which would have an exclusive opener try again
        if (f)
            fclose(f);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("cut")});
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("x"));
}

TEST(ProgressCtrl, AnEmptyRangeShowsAnEmptyBarAndPositionsClamp)
{
    platform::ProgressCtrl bar;
    bar.SetRange(0, 0);
    EXPECT_NE(bar.minimum(), bar.maximum()); // Qt's busy animation is off
    EXPECT_EQ(bar.value(), bar.minimum());
    bar.SetPos(5);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.value(), bar.minimum());

    bar.SetRange(0, 10);
    struct
    {
        int pos, shown;
    } cases[] = {{4, 4}, {-3, 0}, {11, 10}, {10, 10}};
    for (auto c : cases)
    {
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.GetPos(), c.shown) << c.pos;
        EXPECT_EQ(bar.value(), c.shown) << c.pos;
    }
    int lower = -1, upper = -1;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 10);
    bar.SetRange(0, 5); // a narrower range pulls the position in
    EXPECT_EQ(bar.value(), 5);

    // The download bars' rule: a range of 0 or more is set, a negative one keeps the bar's range.
    EXPECT_EQ(bar.SetProgress(2, -1), 5);
    EXPECT_EQ(bar.value(), 2);
    EXPECT_EQ(bar.SetProgress(30, 40), 40);
    EXPECT_EQ(bar.value(), 30);
    EXPECT_EQ(bar.SetProgress(7, 0), 0);
    EXPECT_EQ(bar.value(), bar.minimum()); // empty
    EXPECT_EQ(bar.GetPos(), 0);
}
