// The Image Formats dialog: controls set from the four settings, the enabling rules on clicks, the
// presets, and OK writing the values back from the marks.
#include "app/ImageFormatsDlg.h"
#include "app/MainDlg.h"
#include "app/ResourceIds.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// The four settings the dialog reads from the main window and writes back, compared as one value.
struct Values
{
    int source, format, subfolder, filename;
    bool operator==(const Values&) const = default;
};

// Prints for failure messages; std::hex stays set on the stream, so source and format also print
// in hex.
std::ostream& operator<<(std::ostream& os, const Values& v)
{
    return os << std::hex << "{" << v.source << ", " << v.format << ", 0x" << v.subfolder << ", 0x"
              << v.filename << "}";
}

class ImageFormatsDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    // The dialog takes its controls from these members when it is built, so they are set before
    // each construction.
    void SetValues(const Values& v)
    {
        m_main.m_nImageSource = v.source;
        m_main.m_nImageFormat = v.format;
        m_main.m_nSubfolder = v.subfolder;
        m_main.m_nFilename = v.filename;
    }
    Values GetValues() const
    {
        return {m_main.m_nImageSource, m_main.m_nImageFormat, m_main.m_nSubfolder, m_main.m_nFilename};
    }
    static QAbstractButton* Button(CImageFormatsDlg& dlg, int id)
    {
        return dlg.findChild<QAbstractButton*>(ControlName(id));
    }
    // A failed ASSERT here returns only from Click, and the test goes on.
    static void Click(CImageFormatsDlg& dlg, int id)
    {
        QAbstractButton* button = Button(dlg, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        // Near the left edge: on the box of a check box or radio button, inside a push button.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(std::min(8, button->width() / 2), button->height() / 2));
    }
    static bool Checked(CImageFormatsDlg& dlg, int id) { return Button(dlg, id)->isChecked(); }
    static bool Enabled(CImageFormatsDlg& dlg, int id) { return Button(dlg, id)->isEnabled(); }

    CMainDlg m_main;
};

TEST_F(ImageFormatsDlgTest, ControlsShowTheSettingsAndOkGivesThemBack)
{
    // Values every control can show come back unchanged; bits no control shows are dropped.
    const struct
    {
        Values in, out;
    } cases[] = {
        {{1, 1, 0x200, 0x52}, {1, 1, 0x200, 0x52}},
        {{1, 2, 0x133, 0x16A}, {1, 2, 0x133, 0x16A}},
        {{2, 6, 0x222, 0x135}, {2, 6, 0x222, 0x135}},
        {{1, 5, 0x301, 0x64}, {1, 5, 0x301, 0x64}},
        // Unknown bits: imageformat 8, subfolder 0x400, filename 0x80 and 0x200.
        {{1, 0x9, 0x410, 0x2D1}, {1, 1, 0x010, 0x51}},
        // Values that match no button of a group leave it empty, and OK stores 0 for it; the source keeps.
        {{7, 1, 0x24F, 0x13}, {7, 1, 0x200, 0x10}},
        {{1, 2, 0x005, 0x0C}, {1, 2, 0x000, 0x00}},
    };
    // Each case builds a fresh dialog from in and calls the OK handler without showing it; for
    // example 0x410 loses 0x400 and gives 0x010, 0x2D1 loses 0x80 and 0x200 and gives 0x51, and
    // 0x24F keeps only 0x200.
    for (const auto& c : cases)
    {
        SetValues(c.in);
        CImageFormatsDlg dlg(&m_main);
        dlg.OnBnClickedOk();
        // Calling the OK handler directly is enough to mark the dialog Accepted.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(GetValues(), c.out) << "from " << c.in;
    }
}

TEST_F(ImageFormatsDlgTest, AValueOutsideAGroupLeavesItWithoutAMark)
{
    // Source 3, subfolder 0x04F and filename 0x03 each match no radio button of their group.
    SetValues({3, 1, 0x04F, 0x03});
    CImageFormatsDlg dlg(&m_main);
    for (int id : {IDC_RADIO_SOURCE_TESSARIL, IDC_RADIO_SOURCE_ALTERNATE, IDC_RADIO_NAME_ID,
                   IDC_RADIO_NAME_NAME, IDC_RADIO_NAME_PRINTED, IDC_RADIO_SET_NAME, IDC_RADIO_SET_ALTNAME,
                   IDC_RADIO_SET_CODE, IDC_RADIO_SET_NONE, IDC_RADIO_LANG_NAME, IDC_RADIO_LANG_CODE3,
                   IDC_RADIO_LANG_CODE2, IDC_RADIO_LANG_NONE})
        EXPECT_FALSE(Checked(dlg, id)) << id;
    // A click then checks one, and the group is exclusive again.
    dlg.show();
    // Two clicks in the same group: the second unchecks the first.
    Click(dlg, IDC_RADIO_SET_CODE);
    Click(dlg, IDC_RADIO_SET_NONE);
    EXPECT_FALSE(Checked(dlg, IDC_RADIO_SET_CODE));
    EXPECT_TRUE(Checked(dlg, IDC_RADIO_SET_NONE));
}

TEST_F(ImageFormatsDlgTest, AlternateSourceTakesOriginalsAway)
{
    // Format 3 is two formats, Originals and Fulls, so the format folder starts checked and
    // locked.
    SetValues({1, 3, 0x200, 0x52});
    CImageFormatsDlg dlg(&m_main);
    dlg.show();
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));

    // Alternate clears and disables Originals, which takes 1 out of the format.
    Click(dlg, IDC_RADIO_SOURCE_ALTERNATE);
    EXPECT_FALSE(Checked(dlg, IDC_CHECK_ORIGINALS));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_ORIGINALS));
    // The per-format rule is not run again by the source: one format left, the folder stays forced.
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));

    // Back on the first source, Originals is offered again but is not checked again.
    Click(dlg, IDC_RADIO_SOURCE_TESSARIL);
    EXPECT_TRUE(Enabled(dlg, IDC_CHECK_ORIGINALS));
    EXPECT_FALSE(Checked(dlg, IDC_CHECK_ORIGINALS));

    Click(dlg, IDOK);
    // Only Fulls is left, so the format is 3 - 1 = 2.
    EXPECT_EQ(GetValues(), (Values{1, 2, 0x200, 0x52}));
}

TEST_F(ImageFormatsDlgTest, TwoFormatsForceTheFormatFolder)
{
    // Format 1 is Originals alone, so the folder check is free and unchecked.
    SetValues({1, 1, 0x000, 0x52});
    CImageFormatsDlg dlg(&m_main);
    dlg.show();
    EXPECT_TRUE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_FALSE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));

    // Crops joins Originals: with two formats the folder is checked and locked.
    Click(dlg, IDC_CHECK_CROPS);
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));

    // Unchecking Originals leaves Crops alone: the folder is unlocked but keeps its check.
    Click(dlg, IDC_CHECK_ORIGINALS);
    EXPECT_TRUE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));

    // Fulls runs the same rule.
    Click(dlg, IDC_CHECK_FORMAT_FOLDER);
    // The folder was unchecked by the click before, and Fulls makes two formats again, which
    // forces it back.
    Click(dlg, IDC_CHECK_FULLS);
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FORMAT_FOLDER));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_FORMAT_FOLDER));
}

TEST_F(ImageFormatsDlgTest, DisabledControlsKeepAndStoreTheirMarks)
{
    SetValues({1, 2, 0x200, 0x176}); // Fulls; printed name, parentheses, .full.jpg, space, keep, underscore
    CImageFormatsDlg dlg(&m_main);
    dlg.show();
    EXPECT_TRUE(Enabled(dlg, IDC_CHECK_FULL_SUFFIX));

    // Unchecking Fulls disables its suffix and keep controls, which keep their checks.
    Click(dlg, IDC_CHECK_FULLS);
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_FULL_SUFFIX));
    EXPECT_FALSE(Enabled(dlg, IDC_CHECK_KEEP_ORIGINALS));
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_FULL_SUFFIX));
    EXPECT_TRUE(Checked(dlg, IDC_CHECK_KEEP_ORIGINALS));

    // Naming by ID disables every control whose id lies between the alternate-suffix label and the
    // underscore radio.
    Click(dlg, IDC_RADIO_NAME_ID);
    for (int id = IDC_STATIC_ALT_SUFFIX; id <= IDC_RADIO_SPLIT_UNDERSCORE; ++id)
    {
        QWidget* w = dlg.findChild<QWidget*>(ControlName(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_FALSE(w->isEnabled()) << id;
    }
    Click(dlg, IDOK);
    // Fulls off takes the format from 2 to 0; the filename goes from 0x176 to 0x174, a change of
    // 0x002 from the ID click, and the marks on the disabled controls are still stored.
    EXPECT_EQ(GetValues(), (Values{1, 0, 0x200, 0x174}));

    // Naming by name again enables them.
    CImageFormatsDlg again(&m_main);
    again.show();
    // The second dialog reads the values that the first one just stored.
    Click(again, IDC_RADIO_NAME_NAME);
    EXPECT_TRUE(Enabled(again, IDC_RADIO_ALT_PARENS));
    EXPECT_TRUE(again.findChild<QWidget*>(ControlName(IDC_STATIC_SPLIT_SEPARATOR))->isEnabled());
}

TEST_F(ImageFormatsDlgTest, PresetsLoadOnlyIntoTheDialog)
{
    // The values expected after loading each preset, in combo order, and pressing OK.
    const Values presets[] = {
        {1, 1, 0x200, 0x52}, {1, 2, 0x1, 0x51}, {1, 2, 0x133, 0x16A}, {1, 2, 0x1, 0x40}};
    const Values start{2, 6, 0x222, 0x135};
    for (int i = 0; i < 4; ++i)
    {
        // The start values are put back each round, because the previous OK wrote a preset.
        SetValues(start);
        CImageFormatsDlg dlg(&m_main);
        dlg.show();
        EXPECT_EQ(dlg.m_comboPresets->count(), 4);
        // The combo starts on the first preset whatever the current values are.
        EXPECT_EQ(dlg.m_comboPresets->currentIndex(), 0);
        dlg.m_comboPresets->setCurrentIndex(i);
        // Defaults loads the chosen preset into the controls only.
        Click(dlg, IDC_BUTTON_DEFAULTS);
        EXPECT_EQ(GetValues(), start) << "nothing is written before OK";
        Click(dlg, IDOK);
        EXPECT_EQ(GetValues(), presets[i]) << dlg.m_comboPresets->itemText(i).toStdString();
    }
    EXPECT_EQ(QStringList({QStringLiteral("Program Defaults"), QStringLiteral("Deck Workstation"),
                           QStringLiteral("Collector Album"), QStringLiteral("Wyvern Engine")}),
              [&]
              {
                  CImageFormatsDlg dlg(&m_main);
                  QStringList names;
                  for (int i = 0; i < dlg.m_comboPresets->count(); ++i)
                      names << dlg.m_comboPresets->itemText(i);
                  return names;
              }());

    // Load Defaults, then Cancel: nothing changes.
    SetValues(start);
    CImageFormatsDlg dlg(&m_main);
    dlg.show();
    Click(dlg, IDC_BUTTON_DEFAULTS);
    // Cancel after loading a preset rejects the dialog and leaves the settings as they were.
    Click(dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(GetValues(), start);
}

TEST_F(ImageFormatsDlgTest, OkWithNoFormatStoresZero)
{
    SetValues({1, 1, 0x200, 0x52});
    CImageFormatsDlg dlg(&m_main);
    dlg.show();
    // Originals was the only format, so unchecking it leaves none.
    Click(dlg, IDC_CHECK_ORIGINALS);
    Click(dlg, IDOK);
    EXPECT_EQ(m_main.m_nImageFormat, 0);
}

TEST_F(ImageFormatsDlgTest, TheCommandRunsTheDialogModally)
{
    SetValues({1, 1, 0x200, 0x52});
    // A zero timer fires once an event loop runs, here the dialog's modal loop, so the lambda
    // finds the dialog and ends it with OK.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dlg = qobject_cast<CImageFormatsDlg*>(QApplication::activeModalWidget());
                           ASSERT_NE(dlg, nullptr);
                           EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Image Formats"));
                           EXPECT_EQ(dlg->parentWidget(), nullptr);
                           // Crops adds 4 to format 1, which gives the 5 checked below.
                           dlg->findChild<QAbstractButton*>(ControlName(IDC_CHECK_CROPS))->click();
                           dlg->findChild<QAbstractButton*>(ControlName(IDOK))->click();
                       });
    m_main.OnCommand(ID_OPTIONS_IMAGEFORMATS);
    EXPECT_EQ(GetValues(), (Values{1, 5, 0x200, 0x52}));
}
} // namespace
