// A save over a good file that fails part-way (here the process's file-size limit stands in for a full
// disk) must leave the good file byte for byte, leave no temporary file behind, and say why.
#include "FilesTestUtil.h"
#include "common/MessageBoxScript.h"
#include "files/ReplacingFile.h"
#include "files/SaveCardDatabase.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace filestest;

namespace
{
// Writes beyond limit bytes fail (EFBIG) while it lives.
class FileSizeLimit
{
public:
    // Ignores SIGXFSZ before lowering the limit, because a write past the limit would otherwise
    // end the test process instead of failing with EFBIG. Only the soft limit changes; the hard
    // limit is kept at its old value so that the destructor can raise the soft limit back.
    explicit FileSizeLimit(rlim_t limit)
    {
        // The old limits are kept so that the destructor can restore them exactly.
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lower{limit, m_old.rlim_max};
        m_ok = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    // Restores the limit and the old signal handler, so that the checks and the unlimited save
    // after the scope can write without bounds.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when setrlimit refused the new limit, in which case the test stops instead of
    // expecting a failure that cannot happen.
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// Includes hidden files so that a dot-named temporary file would show, and sorts by name so that
// two listings of the same files compare equal.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

// Runs a small save, a save that fails under a size limit, and then the same save without the
// limit, for every type from SAVE_XML to SAVE_SQLITE.
TEST(SaveCardDatabase, FailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    CCardList small, large;
    Fill(small, {MakeCard(1), MakeNastyCard(2)});
    for (int i = 1; i <= 2000; ++i)
        large.AddCard(MakeNastyCard(i));
    // Indexed by save type, so the order of these names must follow the values of the SAVE_
    // constants.
    const char* names[] = {"a.xml", "a.csv", "b.csv", "a.cpp", "A.java", "a.php", "a.json", "a.db"};
    for (int type = SAVE_XML; type <= SAVE_SQLITE; ++type)
    {
        const QString path = dir.filePath(QString::fromLatin1(names[type]));
        const QString header = dir.filePath(QStringLiteral("a.h"));
        ASSERT_TRUE(SaveCardDatabase(path, type, small)) << type;
        const std::string before = ReadFileBytes(path);
        // For SAVE_CPP the test also reads a.h beside the saved file, and that file must come
        // through the failed save unchanged as well.
        const std::string headerBefore = type == SAVE_CPP ? ReadFileBytes(header) : std::string();
        const QStringList files = FilesIn(dir.path());

        MessageBoxScript boxes;
        {
            // The limit is the good file's size plus 4096 bytes, so the two-card list fits but the
            // 2000-card list cannot. The write then fails part-way through the new file. The
            // braces lift the limit before the checks run.
            FileSizeLimit limit(qint64(before.size()) + 4096);
            ASSERT_TRUE(limit.Ok());
            EXPECT_FALSE(SaveCardDatabase(path, type, large)) << type;
        }
        EXPECT_EQ(ReadFileBytes(path), before) << type;
        if (type == SAVE_CPP)
        {
            EXPECT_EQ(ReadFileBytes(header), headerBefore);
        }
        EXPECT_EQ(FilesIn(dir.path()), files) << type; // no temporary file is left
        // A failed save must show exactly one message, whichever writer failed.
        ASSERT_EQ(boxes.Count(), 1u) << type;
        if (type == SAVE_SQLITE)
        {
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("SQLite Error: ")));
        }
        else
        {
            EXPECT_EQ(boxes.Texts()[0], QStringLiteral("Error writing to file.")) << type;
        }

        // Without the limit the same save replaces the file.
        EXPECT_TRUE(SaveCardDatabase(path, type, large)) << type;
        // A larger file shows that the 2000-card list really replaced the small one.
        EXPECT_GT(ReadFileBytes(path).size(), before.size()) << type;
        EXPECT_EQ(FilesIn(dir.path()), files) << type;
    }
}

// Saving through a symbolic link must write the file the link points to and leave the link in
// place. The replaced file must keep the target's owner-and-group permissions.
TEST(SaveCardDatabase, ReplacesThroughALinkAndKeepsPermissions)
{
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeCard(1)});
    const QString target = dir.filePath(QStringLiteral("real.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    WriteFileBytes(target, "old");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(QFile::link(target, link));
    MessageBoxScript boxes;
    EXPECT_TRUE(SaveCardDatabase(link, SAVE_CSV_UTF8, list));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_NE(ReadFileBytes(target), "old");
    const QFileInfo info(target);
    EXPECT_TRUE(info.permission(QFile::ReadGroup));
    EXPECT_FALSE(info.permission(QFile::ReadOther)); // a new file would have it by default
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(SaveCardDatabase, ReadOnlyTargetIsNotReplaced)
{
    // Root ignores permission bits, so the save would succeed and the test would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeCard(1)});
    const QString path = dir.filePath(QStringLiteral("locked.xml"));
    WriteFileBytes(path, "old");
    // Only the owner's read bit is left. The directory stays writable, so the save must refuse on
    // the target's own permission and not merely because it cannot create a file.
    QFile::setPermissions(path, QFile::ReadOwner);
    MessageBoxScript boxes;
    EXPECT_FALSE(SaveCardDatabase(path, SAVE_XML, list));
    EXPECT_EQ(ReadFileBytes(path), "old");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("Unable to save file: ") + path);
}

TEST(SaveCardDatabase, RemovesTheTargetsStaleTemporaryFilesOnly)
{
    QTemporaryDir dir;
    CCardList list;
    Fill(list, {MakeCard(1)});
    // Wildcard and format characters in the name check that stale temporary files are found by the
    // literal target name.
    const QString target = QStringLiteral("a[%1].xml"); // wildcard and format characters
    const QString path = dir.filePath(target);
    // Builds the temporary name the save would use for this target with the given tag.
    auto temporary = [&](quint32 tag) { return CReplacingFile::TemporaryName(target, tag); };
    // Left by killed saves of this target: removed.
    const QStringList stale = {temporary(0x0123abcd), temporary(0xffffffff)};
    // Another target's, not a temporary file's name, or a save still writing: kept.
    const QStringList kept = {temporary(0x0123abcd) + QStringLiteral(".x"),
                              CReplacingFile::TemporaryName(QStringLiteral("b.xml"), 0x0123abcd),
                              QStringLiteral(".a[%1].xml.0123abc.tmp"),
                              QStringLiteral(".a[%1].xml.bak"),
                              QStringLiteral("a[%1].xml.0123abcd.tmp"),
                              temporary(0x0000beef)};
    for (const QString& name : stale + kept)
        WriteFileBytes(dir.filePath(name), "partial");
    // Locks the last kept file with flock LOCK_EX, as a save still writing would hold it. The
    // cleanup must keep it even though its name matches the target's form.
    const QByteArray busy = QFile::encodeName(dir.filePath(kept.last()));
    const int fd = ::open(busy.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    MessageBoxScript boxes;
    EXPECT_TRUE(SaveCardDatabase(path, SAVE_XML, list));
    ::close(fd);
    // The expected listing is every kept file plus the saved target, sorted as FilesIn sorts.
    QStringList expected = kept;
    expected.append(target);
    expected.sort();
    EXPECT_EQ(FilesIn(dir.path()), expected);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Two CReplacingFile objects open for one path at the same time, and each must write and commit
// its own temporary file. The second Open must not remove the first one's file while it is held.
// Each Commit then puts its own bytes in place, so the last commit wins and no temporary file is
// left.
TEST(SaveCardDatabase, ConcurrentSavesOfOneTargetKeepEachOthersFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    CReplacingFile first(path);
    FILE* a = first.Open();
    ASSERT_TRUE(a);
    CReplacingFile second(path);
    FILE* b = second.Open(); // finds the first one's file, which is held
    ASSERT_TRUE(b);
    EXPECT_TRUE(QFileInfo::exists(first.Path()));
    std::fputs("first", a);
    std::fclose(a);
    std::fputs("second", b);
    std::fclose(b);
    // Commits in opening order, so the file holds "first" and then "second".
    EXPECT_TRUE(first.Commit());
    EXPECT_EQ(ReadFileBytes(path), "first");
    EXPECT_TRUE(second.Commit());
    EXPECT_EQ(ReadFileBytes(path), "second");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("a.csv")});
}
