/*
 * Checks that CMainDlg reads its options from the settings profile when it is constructed and
 * writes them back when it is destroyed, including how values stored under older version numbers
 * are converted. A global test environment points QSettings' user-scope paths at a temporary
 * directory before any test runs. ResetProfile clears the profile that OpenProfile returns and
 * writes the chosen keys. Each case then constructs a dialog and compares its members, gathered
 * into Members, with expected values. Members' default initialisers are the values a first start
 * yields, and With derives an expected value by changing only a few of them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "app/MainDlg.h"
#include "app/Settings.h"

using namespace Qt::Literals::StringLiterals;

namespace
{
// Every window of these tests reads and writes a settings store in a temporary folder, never the
// user's own.
class ProfileEnvironment : public ::testing::Environment
{
public:
    // Both the native and INI user paths are redirected, so whichever format OpenProfile uses,
    // files land in m_dir. If the temporary directory could not be created, the assertion fails.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    // Reads through the static pointer that is set when the environment is registered.
    static QString Path() { return s_pEnv->m_dir.path(); }
    static inline ProfileEnvironment* s_pEnv = nullptr;

private:
    QTemporaryDir m_dir;
};

// Registering during namespace-scope initialisation makes SetUp run before any test in the binary.
// Google Test takes ownership of the environment, which keeps the temporary directory alive until
// the tests end.
[[maybe_unused]] const auto* g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(ProfileEnvironment::s_pEnv = new ProfileEnvironment);

using Stored = std::vector<std::pair<QString, QVariant>>;

// clear removes every key, so keys a case leaves out really read as absent. sync flushes the
// values before the dialog opens the profile itself.
void ResetProfile(const Stored& values)
{
    const std::unique_ptr<QSettings> pProfile = OpenProfile();
    pProfile->clear();
    for (const auto& [key, value] : values)
        pProfile->setValue(key, value);
    pProfile->sync();
}

QVariant StoredValue(const QString& key)
{
    return OpenProfile()->value(key);
}

// Field order matters, because Of and the cases fill Members by aggregate initialisation in this
// order.
struct Members
{
    QString strSetList = GetBuiltInSetList();
    QString strSymbolList = GetBuiltInSymbolList();
    int bUseSkin = 1, nSet = -1, bAllAfter = 0, nLanguage = 0, bExtraInfo = 0;
    int nImageSource = 1, nImageFormat = 1, nSubfolder = 0x200, nFilename = 0x52, nSymbolSize = 1;

    static Members Of(const CMainDlg& dlg)
    {
        return {dlg.m_strSetList,   dlg.m_strSymbolList, dlg.m_bUseSkin,   dlg.m_nSet,
                dlg.m_bAllAfter,    dlg.m_nLanguage,     dlg.m_bExtraInfo, dlg.m_nImageSource,
                dlg.m_nImageFormat, dlg.m_nSubfolder,    dlg.m_nFilename,  dlg.m_nSymbolSize};
    }
    // Compares every field. PrintTo lets failures show the lengths of the list texts, not their
    // full contents, and the folder and filename flags in hex.
    bool operator==(const Members&) const = default;
};

void PrintTo(const Members& m, std::ostream* os)
{
    *os << "setlist " << m.strSetList.size() << " chars, symbollist " << m.strSymbolList.size()
        << " chars, useskin " << m.bUseSkin << ", set " << m.nSet << ", allafter " << m.bAllAfter
        << ", language " << m.nLanguage << ", extrainfo " << m.bExtraInfo << ", imagesource "
        << m.nImageSource << ", imageformat " << m.nImageFormat << ", subfolder 0x" << std::hex
        << m.nSubfolder << ", filename 0x" << m.nFilename << std::dec << ", symbolsize " << m.nSymbolSize;
}

// Starts from the first-start defaults and applies only the given changes.
Members With(std::function<void(Members&)> change)
{
    Members m;
    change(m);
    return m;
}
} // namespace

TEST(Settings, Reading)
{
    // Read together, the cases show the conversions. Without version 3, the 0x200 subfolder bit is
    // added. Version 1 or no version drops the stored lists, while version 2 keeps them. Version 2
    // adds 0x40 to the filename flags. Languages from 0 to 10 are kept, and anything else reads as
    // 0. A stored set, even a negative one, stays as stored. A value that is not a number reads as
    // the default.
    const struct
    {
        const char* name;
        Stored stored;
        Members expected;
    } cases[] = {
        {"first start", {}, Members()},
        {"version 1 ignores the stored lists",
         {{u"version"_s, 1}, {u"setlist"_s, u"a,b,c"_s}, {u"symbollist"_s, u"W"_s}},
         Members()},
        {"no version counts as 1",
         {{u"setlist"_s, u"a,b,c"_s}, {u"subfolder"_s, 1}},
         With([](Members& m) { m.nSubfolder = 0x201; })},
        {"version 2 keeps the lists and gains the per-format folder and kept originals",
         {{u"version"_s, 2}, {u"setlist"_s, u"a,b,c\r\n"_s}, {u"subfolder"_s, 1}, {u"filename"_s, 0x10}},
         With(
             [](Members& m)
             {
                 // Version 2 keeps the stored set list exactly, trailing CR LF included.
                 m.strSetList = u"a,b,c\r\n"_s;
                 // 1 | 0x200 = 0x201.
                 m.nSubfolder = 0x201;
                 // 0x10 | 0x40 = 0x50.
                 m.nFilename = 0x50;
             })},
        {"version 3 is taken as stored",
         {{u"version"_s, 3},
          {u"setlist"_s, u"x,y,z"_s},
          {u"symbollist"_s, u"W,w"_s},
          {u"useskin"_s, 0},
          {u"set"_s, 7},
          {u"allafter"_s, 1},
          {u"language"_s, 10},
          {u"extrainfo"_s, 1},
          {u"imagesource"_s, 1},
          {u"imageformat"_s, 4},
          {u"subfolder"_s, 0x133},
          {u"filename"_s, 0x12d},
          {u"symbolsize"_s, 6}},
         Members{u"x,y,z"_s, u"W,w"_s, 0, 7, 1, 10, 1, 1, 4, 0x133, 0x12d, 6}},
        {"an empty stored set list stays empty",
         {{u"version"_s, 2}, {u"setlist"_s, u""_s}},
         With([](Members& m) { m.strSetList.clear(); })},
        {"the alternate source makes no originals; one rendition left keeps the folders",
         {{u"version"_s, 3}, {u"imagesource"_s, 2}, {u"imageformat"_s, 3}, {u"subfolder"_s, 1}},
         With(
             [](Members& m)
             {
                 // Image source 2 clears format bit 0, so 3 becomes 2.
                 m.nImageSource = 2;
                 m.nImageFormat = 2;
                 // With exactly one rendition bit left, the stored subfolder 1 is kept without
                 // 0x200.
                 m.nSubfolder = 1;
             })},
        {"originals dropped for the alternate source leave none: per-format folder",
         {{u"version"_s, 3}, {u"imagesource"_s, 2}, {u"imageformat"_s, 1}, {u"subfolder"_s, 0}},
         With(
             [](Members& m)
             {
                 m.nImageSource = 2;
                 // 1 with bit 0 cleared is 0, which leaves no rendition.
                 m.nImageFormat = 0;
                 // With no rendition, 0x200 is added: 0 becomes 0x200.
                 m.nSubfolder = 0x200;
             })},
        {"no rendition",
         {{u"version"_s, 3}, {u"imageformat"_s, 0}, {u"subfolder"_s, 0x13}},
         With(
             [](Members& m)
             {
                 m.nImageFormat = 0;
                 // 0x13 | 0x200 = 0x213.
                 m.nSubfolder = 0x213;
             })},
        {"two renditions",
         {{u"version"_s, 3}, {u"imageformat"_s, 6}, {u"subfolder"_s, 0}},
         With(
             [](Members& m)
             {
                 m.nImageFormat = 6;
                 // Format 6 has two rendition bits, so 0x200 is added here as well.
                 m.nSubfolder = 0x200;
             })},
        {"unknown language reads as English",
         {{u"version"_s, 3}, {u"language"_s, 11}, {u"set"_s, -5}},
         With([](Members& m) { m.nSet = -5; })},
        {"negative language", {{u"version"_s, 3}, {u"language"_s, -1}}, Members()},
        {"a value that is no number counts as absent",
         {{u"version"_s, 3}, {u"imageformat"_s, u"lots"_s}, {u"useskin"_s, u""_s}},
         Members()},
    };
    // The dialog is freed at the end of each iteration, which writes the profile. The next
    // ResetProfile clears that write first.
    for (const auto& c : cases)
    {
        ResetProfile(c.stored);
        auto pDlg = std::make_unique<CMainDlg>();
        EXPECT_EQ(Members::Of(*pDlg), c.expected) << c.name;
    }
}

// Written when the window is destroyed, read back when the next one is constructed.
TEST(Settings, SurviveARestartOfTheWindow)
{
    // Stored version 1 lists are ignored, so the dialog starts with the 108 built-in sets and
    // selects the last one.
    ResetProfile({{u"version"_s, 1}, {u"setlist"_s, u"old,list,here"_s}, {u"symbollist"_s, u"old"_s}});
    {
        CMainDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.m_comboSets.count(), 108);
        EXPECT_EQ(dlg.m_comboSets.currentIndex(), 107);
        dlg.m_comboSets.setCurrentIndex(5);
        dlg.m_checkAllAfter.setChecked(true);
        dlg.m_strSymbolList = u"W\r\nsnow,S\r\n"_s;
        dlg.m_bUseSkin = 0;
        dlg.m_nLanguage = 3;
        dlg.m_bExtraInfo = 1;
        dlg.m_nImageSource = 2;
        dlg.m_nImageFormat = 6;
        dlg.m_nSubfolder = 0x331;
        dlg.m_nFilename = 0x1ae;
        dlg.m_nSymbolSize = 5;
        // The members that seeded the controls are not what is stored.
        dlg.m_nSet = 9;
        dlg.m_bAllAfter = 0;
    }
    // The profile file exists in the temporary directory, so the redirection took effect.
    EXPECT_TRUE(QFile::exists(ProfileEnvironment::Path() + u"/Kestrelon.conf"_s));
    // The version is written as 3. The set list written is the built-in one that replaced the
    // ignored old list.
    EXPECT_EQ(StoredValue(u"version"_s).toInt(), 3);
    EXPECT_EQ(StoredValue(u"setlist"_s).toString(), GetBuiltInSetList());
    // The stored set and allafter come from the combo box and the check box.
    EXPECT_EQ(StoredValue(u"set"_s).toInt(), 5);
    EXPECT_EQ(StoredValue(u"allafter"_s).toInt(), 1);

    // A new dialog reads back what the first one wrote. Its symbol list is parsed again, which
    // gives the names W and S.
    CMainDlg dlg;
    dlg.show();
    EXPECT_EQ(Members::Of(dlg),
              (Members{GetBuiltInSetList(), u"W\r\nsnow,S\r\n"_s, 0, 5, 1, 3, 1, 2, 6, 0x331, 0x1ae, 5}));
    EXPECT_EQ(dlg.m_comboSets.currentIndex(), 5);
    EXPECT_TRUE(dlg.m_checkAllAfter.isChecked());
    EXPECT_EQ(dlg.m_symbolNames, (QStringList{u"W"_s, u"S"_s}));
}

// The selection is brought into range when the list is parsed, and what the box shows is written back.
TEST(Settings, StoredSetIsBroughtIntoRange)
{
    // An empty list gives no items and selection -1. For three sets, 3 and -7 select the last
    // index, 2, while 1 is kept.
    const struct
    {
        QString strSetList;
        int nStoredSet;
        int nCount;
        int nSelected;
    } cases[] = {
        {u""_s, 4, 0, -1},
        {u"c,a,A\r\nc,b,B\r\nc,d,D\r\n"_s, 3, 3, 2},
        {u"c,a,A\r\nc,b,B\r\nc,d,D\r\n"_s, -7, 3, 2},
        {u"c,a,A\r\nc,b,B\r\nc,d,D\r\n"_s, 1, 3, 1},
    };
    for (const auto& c : cases)
    {
        ResetProfile({{u"version"_s, 3}, {u"setlist"_s, c.strSetList}, {u"set"_s, c.nStoredSet}});
        {
            CMainDlg dlg;
            EXPECT_EQ(dlg.m_comboSets.count(), c.nCount);
            EXPECT_EQ(dlg.m_comboSets.currentIndex(), c.nSelected) << c.nStoredSet;
        }
        // The stored set is replaced by the selection the box shows, for example 4 becomes -1 for
        // an empty list.
        EXPECT_EQ(StoredValue(u"set"_s).toInt(), c.nSelected) << c.nStoredSet;
        EXPECT_EQ(StoredValue(u"setlist"_s).toString(), c.strSetList);
        // An empty set list is written back as an empty value; the key is not removed.
        EXPECT_TRUE(StoredValue(u"setlist"_s).isValid());
    }
}
