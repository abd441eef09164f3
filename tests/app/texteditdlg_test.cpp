/*
 * Exercises CTextEditDlg on its own in three forms: the set list form with a named preset
 * selector, the symbol form with unnamed presets, and the read-only form chosen by the last
 * constructor argument. Most tests show and activate the dialog and process events, so layout,
 * focus and caret placement are done before any check. They then drive the dialog with simulated
 * keys and clicks and read m_strText, result() or DoModal's return value. Helpers sample the
 * edit's painted background and count the key presses that reach the preset combo.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/ResourceIds.h"
#include "app/TextEditDlg.h"
#include "platform/MessageBox.h"

namespace
{
// The two preset texts differ, so loading index 1 can be told apart from index 0.
const QStringList kPresetTexts{QStringLiteral("first\r\npreset\r\n"), QStringLiteral("second\r\n")};
const QStringList kPresetNames{QStringLiteral("All"), QStringLiteral("Regular")};

// Waits until the window is exposed. A failed assertion here returns only from this helper.
void ShowActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

// The colour the edit's viewport is painted with, far from any text.
QColor PaintedBackground(CBufferedEdit* pEdit)
{
    // Grabs the rendered viewport and samples a pixel three pixels in from the bottom-right
    // corner, below and to the right of the short texts these tests use.
    const QImage image = pEdit->viewport()->grab().toImage();
    return image.pixelColor(image.width() - 3, image.height() - 3);
}

// Counts the presses of A that reach a widget's own handlers.
struct KeySpy : QObject
{
    int nPresses = 0;
    // Returns false, so the event still reaches the combo. Only presses that are actually
    // delivered to the filtered widget are counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_A)
            ++nPresses;
        return false;
    }
};
} // namespace

TEST(TextEditDlg, SetListFormShowsNamedPresetsAndLoadsTheSelectedOne)
{
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), QStringLiteral("a,b,c\r\nd,e,f"), &kPresetTexts,
                     &kPresetNames, false);
    ShowActive(dlg);

    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Edit Set List"));
    EXPECT_FALSE(dlg.m_comboPresets->isHidden());
    ASSERT_EQ(dlg.m_comboPresets->count(), 2);
    EXPECT_EQ(dlg.m_comboPresets->itemText(1), QStringLiteral("Regular"));
    EXPECT_EQ(dlg.m_comboPresets->currentIndex(), 0);
    EXPECT_TRUE(dlg.m_btnOK->isVisible() && dlg.m_btnLoadDefaults->isVisible() &&
                dlg.m_btnCancel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dlg.m_edit);
    // Editable: the caret starts at the end of the text.
    EXPECT_FALSE(dlg.m_edit->isReadOnly());
    // characterCount includes the document's closing paragraph separator, so characterCount() - 1
    // is the position after the last character.
    EXPECT_EQ(dlg.m_edit->textCursor().position(), dlg.m_edit->document()->characterCount() - 1);

    dlg.m_comboPresets->setCurrentIndex(1);
    QTest::mouseClick(dlg.m_btnLoadDefaults, Qt::LeftButton);
    // Load Defaults loads the preset at the combo's current index and puts the caret at the end
    // again.
    EXPECT_EQ(dlg.m_edit->GetText(), kPresetTexts[1]);
    EXPECT_EQ(dlg.m_edit->textCursor().position(), dlg.m_edit->document()->characterCount() - 1);

    QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strText, kPresetTexts[1]);
}

TEST(TextEditDlg, WithoutPresetNamesTheListIsHiddenAndTheEditReachesItsBottom)
{
    const QStringList presets{QStringLiteral("W\r\nU\r\n")};
    CTextEditDlg dlg(QStringLiteral("Edit Symbol List"), QStringLiteral("X\r\n"), &presets, nullptr, false);
    // The geometry is taken before show. At show the combo is hidden and the edit is stretched
    // down to where the combo's bottom was.
    const QRect rcCombo = dlg.m_comboPresets->geometry();
    ShowActive(dlg);

    EXPECT_TRUE(dlg.m_comboPresets->isHidden());
    EXPECT_EQ(dlg.m_edit->geometry().bottom(), rcCombo.bottom());
    EXPECT_LT(dlg.m_edit->geometry().top(), rcCombo.top());

    QTest::mouseClick(dlg.m_btnLoadDefaults, Qt::LeftButton);
    EXPECT_EQ(dlg.m_edit->GetText(), presets[0]);
}

TEST(TextEditDlg, ReadOnlyFormShowsOnlyOkAtCancelsPlace)
{
    const QString text = QStringLiteral("line 1\r\nline 2\r\n").repeated(200);
    CTextEditDlg dlg(QStringLiteral("Information"), text, nullptr, nullptr, true);
    // The Cancel position is recorded before show, because the read-only form moves OK into
    // Cancel's place.
    const QRect rcCancel = dlg.m_btnCancel->geometry();
    ShowActive(dlg);

    EXPECT_TRUE(dlg.m_edit->isReadOnly());
    // Unlike the editable form, read-only text opens with the caret and the scroll bar at the top.
    EXPECT_EQ(dlg.m_edit->textCursor().position(), 0);
    EXPECT_EQ(dlg.m_edit->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(dlg.m_btnOK->isVisible());
    EXPECT_EQ(dlg.m_btnOK->geometry(), rcCancel);
    EXPECT_FALSE(dlg.m_btnCancel->isVisible());
    EXPECT_FALSE(dlg.m_btnLoadDefaults->isVisible());
    EXPECT_FALSE(dlg.m_btnLoadDefaults->isEnabled());
    EXPECT_TRUE(dlg.m_comboPresets->isHidden());

    // Typing and Delete change nothing in read-only mode.
    QTest::keyClicks(dlg.m_edit, QStringLiteral("xyz"));
    QTest::keyClick(dlg.m_edit, Qt::Key_Delete);
    EXPECT_EQ(dlg.m_edit->GetText(), text);

    QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(TextEditDlg, LongTextIsScrolledToItsEndWhenEditable)
{
    // 300 lines make sure there is a scroll range, so the check that the view sits at its maximum
    // means something.
    const QString text = QStringLiteral("a line\r\n").repeated(300) + QStringLiteral("last");
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), text, &kPresetTexts, &kPresetNames, false);
    ShowActive(dlg);
    QScrollBar* pBar = dlg.m_edit->verticalScrollBar();
    EXPECT_GT(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), pBar->maximum());
}

// The text comes back as the user left it: line ends and non-breaking spaces survive, typed line breaks
// are CR LF.
TEST(TextEditDlg, TextRoundTripsExactly)
{
    // The text mixes CR LF, bare LF, bare CR, a non-breaking space and an empty line. OK without
    // edits must return it unchanged.
    const QString text = QStringLiteral("a,b\r\nbare lf\nbare cr\rnb\u00a0sp\r\n\r\nend\r\n");
    {
        CTextEditDlg dlg(QStringLiteral("Edit Set List"), text, &kPresetTexts, &kPresetNames, false);
        ShowActive(dlg);
        QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
        EXPECT_EQ(dlg.m_strText, text);
    }
    {
        CTextEditDlg dlg(QStringLiteral("Edit Set List"), text, &kPresetTexts, &kPresetNames, false);
        ShowActive(dlg);
        QTest::keyClicks(dlg.m_edit, QStringLiteral("x,y"));
        QTest::keyClick(dlg.m_edit, Qt::Key_Return);
        // Both Return and Shift+Return come back as CR LF. The typed text is appended at the end,
        // where the caret starts.
        QTest::keyClick(dlg.m_edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(dlg.m_edit, QStringLiteral("z"));
        QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
        EXPECT_EQ(dlg.m_strText, text + QStringLiteral("x,y\r\n\r\nz"));
    }
}

TEST(TextEditDlg, CancelReturnsCancel)
{
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), QStringLiteral("old"), &kPresetTexts, &kPresetNames,
                     false);
    // With dlg as its context, the timer fires inside DoModal's event loop. DoModal then maps
    // Cancel to IDCANCEL and OK to IDOK.
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           QTest::keyClicks(dlg.m_edit, QStringLiteral("new"));
                           QTest::mouseClick(dlg.m_btnCancel, Qt::LeftButton);
                       });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    CTextEditDlg dlgOk(QStringLiteral("Information"), QStringLiteral("help"), nullptr, nullptr, true);
    QTimer::singleShot(0, &dlgOk, [&] { QTest::mouseClick(dlgOk.m_btnOK, Qt::LeftButton); });
    EXPECT_EQ(dlgOk.DoModal(), IDOK);
}

TEST(TextEditDlg, CtrlASelectsAllInTheEditAndIsSwallowedElsewhere)
{
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), QStringLiteral("one\r\ntwo"), &kPresetTexts,
                     &kPresetNames, false);
    ShowActive(dlg);

    // Ctrl+A in the edit selects the whole document.
    QTest::keyClick(dlg.m_edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_edit->textCursor().selectionStart(), 0);
    EXPECT_EQ(dlg.m_edit->textCursor().selectionEnd(), dlg.m_edit->document()->characterCount() - 1);

    QTextCursor cursor = dlg.m_edit->textCursor();
    cursor.clearSelection();
    dlg.m_edit->setTextCursor(cursor);
    dlg.m_comboPresets->setFocus();
    KeySpy spy;
    dlg.m_comboPresets->installEventFilter(&spy);
    // Ctrl+A sent to the combo neither reaches its own handlers nor selects the edit's text.
    QTest::keyClick(dlg.m_comboPresets, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(spy.nPresses, 0);
    EXPECT_FALSE(dlg.m_edit->textCursor().hasSelection());
    dlg.m_comboPresets->removeEventFilter(&spy);
}

TEST(TextEditDlg, ResizingGrowsTheEditAndKeepsTheBottomRowAtTheCorner)
{
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), QString(), &kPresetTexts, &kPresetNames, false);
    ShowActive(dlg);
    const QSize size = dlg.size();
    const QRect rcEdit = dlg.m_edit->geometry();
    const QRect rcCombo = dlg.m_comboPresets->geometry();
    const QRect rcCancel = dlg.m_btnCancel->geometry();

    // The edit grows by the full size change, while the combo and Cancel move by it, keeping their
    // distance to the bottom-right corner.
    dlg.resize(size + QSize(100, 60));
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_edit->geometry(), rcEdit.adjusted(0, 0, 100, 60));
    EXPECT_EQ(dlg.m_comboPresets->geometry(), rcCombo.translated(100, 60));
    EXPECT_EQ(dlg.m_btnCancel->geometry(), rcCancel.translated(100, 60));

    // Not smaller than the designed size.
    EXPECT_EQ(dlg.minimumSize(), size);
}

TEST(TextEditDlg, BackgroundIsWindowColourOnlyWhenWritable)
{
    CTextEditDlg dlg(QStringLiteral("Edit Set List"), QString(), &kPresetTexts, &kPresetNames, false);
    QPalette palette = dlg.palette();
    palette.setColor(QPalette::Base, QColor(250, 250, 240));
    palette.setColor(QPalette::Button, QColor(200, 190, 180));
    dlg.setPalette(palette);
    ShowActive(dlg);
    CBufferedEdit* pEdit = dlg.m_edit;

    // A writable edit paints with the palette's Base colour. Read-only or disabled, it paints with
    // Button.
    EXPECT_EQ(PaintedBackground(pEdit), QColor(250, 250, 240));
    pEdit->setReadOnly(true);
    EXPECT_EQ(PaintedBackground(pEdit), QColor(200, 190, 180));
    pEdit->setReadOnly(false);
    pEdit->setEnabled(false);
    EXPECT_EQ(PaintedBackground(pEdit), QColor(200, 190, 180));
    pEdit->setEnabled(true);

    // A loaded skin supplies the colours.
    CBufferedEdit::SetSysColorSource(
        [](int nIndex)
        { return nIndex == CBufferedEdit::COLOR_WINDOW ? QColor(10, 20, 30) : QColor(40, 50, 60); });
    // With a colour source set, COLOR_WINDOW is used when writable and another index when
    // read-only.
    EXPECT_EQ(PaintedBackground(pEdit), QColor(10, 20, 30));
    pEdit->setReadOnly(true);
    EXPECT_EQ(PaintedBackground(pEdit), QColor(40, 50, 60));
    // The source is static, so it is reset so that later tests paint from the palette again.
    CBufferedEdit::SetSysColorSource(nullptr);
}
