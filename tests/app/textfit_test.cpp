// No button or label of the window and the dialogs cuts its text, with the skin on and off: each has room
// for its text in the font it is drawn with, inside the margins its style draws around it.
#include "app/AboutDlg.h"
#include "app/ImageFormatsDlg.h"
#include "app/MainDlg.h"
#include "app/SkinManager.h"
#include "app/TextEditDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The text as drawn: "&&" shows one ampersand, a single one only underlines the next letter.
QString Shown(const QString& text, bool mnemonic)
{
    // Without mnemonic handling the text is measured as written.
    if (!mnemonic)
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // An ampersand with a character after it is dropped and that character kept, so "A&&B"
        // gives "A&B" and "&Save" gives "Save"; a trailing lone ampersand fails the bound check
        // and stays.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Rebuilds the style option the button would paint with, so the style's contents rectangle matches
// the real one, then compares it with the shown text's width, plus the icon for push buttons.
void ExpectButtonFits(QAbstractButton* button, const QString& where)
{
    QStyleOptionButton option;
    // initFrom takes the widget's rect, font, state and direction; subElementRect derives the
    // contents area from that rect.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    // Button texts are always measured with mnemonic handling.
    int needed = button->fontMetrics().horizontalAdvance(Shown(button->text(), true));
    if (auto* push = qobject_cast<QPushButton*>(button))
    {
        // Styles may draw a wider frame for default and auto-default buttons, which narrows the
        // contents rectangle, so both flags must match the button.
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4; // the gap the styles leave after an icon
    }
    else
        contents = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                       : QStyle::SE_CheckBoxContents;
    const QRect rect = button->style()->subElementRect(contents, &option, button);
    EXPECT_LE(needed, rect.width()) << where.toStdString() << ": \"" << button->text().toStdString()
                                    << "\" in a " << button->width() << " px wide "
                                    << button->metaObject()->className();
}

void ExpectLabelFits(QLabel* label, const QString& where)
{
    // Word-wrapped labels break onto more lines instead of being cut, so they are skipped.
    if (label->text().isEmpty() || label->wordWrap())
        return;
    const int needed =
        label->fontMetrics().horizontalAdvance(Shown(label->text(), label->buddy() != nullptr));
    // A negative indent counts as zero: a 100 px contents width with margin 2 and indent -1 leaves
    // 96 px.
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    EXPECT_LE(needed, room) << where.toStdString() << ": \"" << label->text().toStdString() << "\" in a "
                            << label->width() << " px wide label";
}

void ExpectTextsFit(QWidget& window, const QString& where)
{
    // Showing and waiting for exposure gives the layouts real widget sizes; processEvents then
    // runs any pending layout and polish events before measuring.
    window.show();
    // An ASSERT here returns only from this helper, so the test goes on with the next window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    int checked = 0;
    // Other button kinds, such as tool buttons, are left out because ExpectButtonFits knows
    // contents rectangles only for these three.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty() &&
            (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button) ||
             qobject_cast<QRadioButton*>(button)))
        {
            ExpectButtonFits(button, where);
            ++checked;
        }
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible())
        {
            ExpectLabelFits(label, where);
            ++checked;
        }
    // Guards against a pass where no visible widget was checked at all.
    EXPECT_GT(checked, 0) << where.toStdString();
    // Hiding leaves each window to be shown afresh by the next call.
    window.hide();
}

// Runs every test twice, with the skin off and on; the main dialog is shared by both tests and is
// handed to the image formats dialog.
struct TextFitTest : ::testing::TestWithParam<bool>
{
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override
    {
        m_main.m_bUseSkin = GetParam() ? 1 : 0;
        CSkinManager::Instance().LoadSkin(QString(),
                                          GetParam() ? QStringLiteral("NormalBlue.ini") : QString());
        // A style sheet is present exactly when the skin is on, which confirms LoadSkin applied
        // the parameter before any window is measured.
        ASSERT_EQ(qApp->styleSheet().isEmpty(), !GetParam());
    }
    QString Where(const char* window) const
    {
        return QString::fromLatin1(window) + (GetParam() ? " (skin)" : " (no skin)");
    }
    CMainDlg m_main;
};
} // namespace

TEST_P(TextFitTest, TheMainWindow)
{
    ExpectTextsFit(m_main, Where("main window"));
    // The skin switched while the window is up.
    m_main.OnViewSkin();
    // Where still names the starting skin state, since it reads the parameter rather than the
    // dialog.
    ExpectTextsFit(m_main, Where("main window, skin switched"));
}

TEST_P(TextFitTest, TheDialogs)
{
    // The presets end in CR LF; the first dialog gets names for them, the second none, the third
    // no presets and a help text.
    const QStringList presets{QStringLiteral("a\r\n"), QStringLiteral("b\r\n")};
    const QStringList names{QStringLiteral("All sets, including special sets"),
                            QStringLiteral("All regular sets (Core + expansion sets)")};
    {
        CTextEditDlg dlg(QStringLiteral("Edit Set List"), QString(), &presets, &names, false);
        ExpectTextsFit(dlg, Where("Edit Set List"));
    }
    {
        CTextEditDlg dlg(QStringLiteral("Edit Symbol List"), QString(), &presets, nullptr, false);
        ExpectTextsFit(dlg, Where("Edit Symbol List"));
    }
    {
        CTextEditDlg dlg(QStringLiteral("Information"), QStringLiteral("help"), nullptr, nullptr, true);
        ExpectTextsFit(dlg, Where("Information"));
    }
    {
        CImageFormatsDlg dlg(&m_main);
        ExpectTextsFit(dlg, Where("Image Formats"));
    }
    {
        CAboutDlg dlg;
        ExpectTextsFit(dlg, Where("About"));
    }
}

// Bool gives the parameters false and true, named Off and On in the test names.
INSTANTIATE_TEST_SUITE_P(Skin, TextFitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "On" : "Off"; });
