/*
 * Tests the card grid for its column layout, shortened cell texts, tooltip rule and tooltip texts,
 * hover tip window, thumbnails stored by card id, and the update lock during keyboard and
 * scroll-bar paging. The CardGrid fixture owns a CCardList and a CCardListCtrl bound to it. Its
 * SetUp creates the columns, shows the control at 1400 by 300 pixels and adds two cards. Cards
 * added to the list reach the model only after FlushPendingRows. Tooltip checks ask ToolTipTextAt
 * for a point in viewport coordinates, mostly a cell's centre.
 */
#include "cards/CardListCtrl.h"
#include "cards/CardToolTip.h"
#include "common/CardTestUtil.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
const QString kLongRules =
    QStringLiteral("Flying, first strike. When this enters, draw two cards.\nSecond line.");

struct CardGrid : ::testing::Test
{
    // Declared before list because members are built in declaration order, and list is built from
    // a reference to cards.
    CCardList cards;
    CCardListCtrl list{cards};

    void SetUp() override
    {
        list.CreateColumns();
        list.resize(1400, 300);
        list.show();
        // The first card has long two-line rules and three printings. The shortening and tooltip
        // tests rely on them.
        cards.AddCard(MakeCard(QStringLiteral("1001"), QStringLiteral("Angel"), kLongRules,
                               QStringLiteral("Alpha, Beta, Gamma")));
        cards.AddCard(MakeCard(QStringLiteral("1002"), QStringLiteral("Bear"), QStringLiteral("Trample"),
                               QStringLiteral("Alpha")));
        // Without this flush the two cards would not yet be rows of the model.
        list.FlushPendingRows();
    }

    // Gives the pixel centre of a cell in viewport coordinates, which is where the tests probe the
    // tooltip.
    QPoint CellCentre(int row, int column)
    {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    QString TipAt(int row, int column) { return list.ToolTipTextAt(CellCentre(row, column)); }
};
} // namespace

TEST_F(CardGrid, ColumnsTitlesWidthsAndCellTexts)
{
    QAbstractItemModel* model = list.model();
    ASSERT_EQ(model->columnCount(), 21);
    const int widths[21] = {70,  70,  125, 30,  45,  45, 160, 100, 65,  25, 25,
                            220, 125, 160, 220, 220, 85, 50,  85,  160, 220};
    for (int c = 0; c < 21; ++c)
    {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), WStr(g_CardFieldTitles[c]));
        EXPECT_EQ(list.columnWidth(c), widths[c]) << c;
        // Only power, toughness and card number are right-aligned, and every other column must
        // carry no right alignment.
        const bool right = c == FIELD_POWER || c == FIELD_TOUGHNESS || c == FIELD_CARDNUM;
        EXPECT_EQ(model->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                  right ? Qt::AlignRight : Qt::Alignment())
            << c;
    }
    // Gives card 1001 multi-line printed rules, flavor text and rulings, so that their cells show
    // only the first line followed by an ellipsis (U+2026).
    cards.UpdateCardDetails(QStringLiteral("1001"), QStringLiteral("pn"), QStringLiteral("pt"),
                            QStringLiteral("Printed\nrules"), QStringLiteral("Flavor\ntext"), QString(),
                            QString(), QString(), QStringLiteral("Ruling one\nRuling two"));
    const CCardInfo& card = *cards.GetCard(0);
    struct
    {
        int column;
        QString shown;
    } cells[] = {
        {FIELD_ID, QStringLiteral("1001")},
        {FIELD_NAME, QStringLiteral("Angel")},
        {FIELD_RULES, card.m_shortRules},
        {FIELD_PRINTEDRULES, QStringLiteral("Printed") + QChar(0x2026)},
        {FIELD_FLAVOR, QStringLiteral("Flavor") + QChar(0x2026)},
        {FIELD_SETS, QStringLiteral("Alpha,") + QChar(0x2026)},
        {FIELD_RULINGS, QStringLiteral("Ruling one") + QChar(0x2026)},
    };
    for (const auto& cell : cells)
        EXPECT_EQ(model->index(0, cell.column).data().toString(), cell.shown) << cell.column;
    EXPECT_NE(card.m_shortRules, kLongRules);

    // Column 0 shows the id text of the row, even after a replacement with leading zeros.
    cards.AddCard(MakeCard(QStringLiteral("01002")));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("1002"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QString());
}

TEST_F(CardGrid, TooltipRule)
{
    const QFontMetrics fm(list.font());
    // Pads the text with dots to exactly 40 units. width is its pixel advance in the list's font,
    // so the cases can straddle the rule's margin.
    const QString forty =
        QStringLiteral("Forty units of text on a single line").leftJustified(40, QLatin1Char('.'));
    ASSERT_EQ(forty.size(), 40);
    const int width = fm.horizontalAdvance(forty);
    // text, column width; expected tip (empty for none)
    struct Case
    {
        QString text;
        int columnWidth;
        bool tip;
    } cases[] = {
        {forty, width + 12, false},             // fits the column less 12 pixels
        {forty, width + 11, true},              // one pixel short
        {forty + QLatin1Char('x'), 2000, true}, // 41 units always
        {QStringLiteral("Word\n"), 2000, true}, // a line feed always
        {QStringLiteral("Short"), 2000, false},
        {QString(), 2000, false}, // nothing to show
    };
    // The rule: a tip appears when the text's advance exceeds the column width less 12 pixels,
    // when it has more than 40 units, or when it holds a line feed. For example, an advance of 230
    // needs no tip in a 242-pixel column (230 is not above 230) but needs one in a 241-pixel
    // column (230 is above 229).
    for (const Case& c : cases)
    {
        // Changes card 1's type text in place without a flush, so the tip is expected to follow
        // the card's current text.
        cards.GetCard(1)->m_fields[FIELD_TYPE] = c.text;
        list.setColumnWidth(FIELD_TYPE, c.columnWidth);
        EXPECT_EQ(TipAt(1, FIELD_TYPE), c.tip ? c.text : QString())
            << c.text.toStdString() << " " << c.columnWidth;
        // The static rule must agree with what the grid shows under the pointer.
        EXPECT_EQ(CCardListCtrl::TextNeedsToolTip(c.text, fm.horizontalAdvance(c.text), c.columnWidth),
                  c.tip);
    }
}

TEST_F(CardGrid, TooltipTextsByColumnAndPlace)
{
    // Rules: the full text, not the cell's short form; merged text shows although the cell does not.
    EXPECT_EQ(TipAt(0, FIELD_RULES), kLongRules);
    // Appends a split half to card 1002. The tip then joins both halves' rules with a "//" line,
    // although the cell shows only the first half.
    CCardInfo half = MakeCard(QStringLiteral("1002"), QString(), QStringLiteral("Other half."));
    cards.AppendSplitHalf(half);
    EXPECT_EQ(TipAt(1, FIELD_RULES), QStringLiteral("Trample\n//\nOther half."));
    // Printings: one per line when there are several, none for one short printing.
    EXPECT_EQ(TipAt(0, FIELD_SETS), QStringLiteral("Alpha,\n Beta,\n Gamma"));
    EXPECT_EQ(TipAt(1, FIELD_SETS), QString());
    // Below the last row there is none.
    const QRect last = list.visualRect(list.model()->index(1, FIELD_RULES));
    // A point 10 pixels below the last row has no cell, so there is no tip.
    EXPECT_EQ(list.ToolTipTextAt(QPoint(last.center().x(), last.bottom() + 10)), QString());

    // Column 0: the id's text has a tip when long, the thumbnail beside it never.
    const QString longId = QString(45, QLatin1Char('0')) + QStringLiteral("7");
    cards.AddCard(MakeCard(longId));
    list.FlushPendingRows();
    const QRect cell = list.visualRect(list.model()->index(2, 0));
    // The thumbnail sits at the left of column 0 and the id text to its right. A point 4 pixels
    // from either edge tests each part.
    EXPECT_EQ(list.ToolTipTextAt(QPoint(cell.left() + 4, cell.center().y())), QString());
    EXPECT_EQ(list.ToolTipTextAt(QPoint(cell.right() - 4, cell.center().y())), longId);
}

TEST_F(CardGrid, TheTipShowsAtOncePlainAndWrappedAndHidesOffTheRows)
{
    // Sends the move straight to the viewport, so the tip shows at once without waiting for a
    // tooltip delay.
    auto move = [&](QPoint pos)
    {
        QMouseEvent event(QEvent::MouseMove, pos, list.viewport()->mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    };
    CCardToolTip* tip = list.ToolTip();
    // Markup in the text must show literally, which the plain-text format below checks.
    cards.GetCard(1)->m_fields[FIELD_TYPE] =
        QStringLiteral("<b>Not bold</b> and a type line long enough to need more than one line of tip");
    move(CellCentre(1, FIELD_TYPE));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), cards.GetCard(1)->m_fields[FIELD_TYPE]);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    // The tip is at most 200 pixels wide, so a long line wraps onto more than two lines of the
    // tip's font.
    EXPECT_LE(tip->width(), 200);
    EXPECT_GT(tip->height(), 2 * tip->fontMetrics().height()); // wrapped
    // The tip stays up for 30 seconds.
    EXPECT_EQ(tip->AutoPopInterval(), 30000);

    move(CellCentre(0, FIELD_NAME)); // "Angel" fits: the tip goes
    EXPECT_FALSE(tip->isVisible());
    move(CellCentre(0, FIELD_SETS));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_LT(tip->width(), 200); // short lines give a narrow tip
    // A point 2 pixels above the viewport's bottom lies below the last row and hides the tip.
    move(QPoint(10, list.viewport()->height() - 2));
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(CardGrid, ThumbnailsAreStoredByIdAndReplacedInPlace)
{
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_TRUE(list.GetThumbnail(QStringLiteral("1001")).isNull());

    auto filled = [](QColor color)
    {
        // An image filled with one colour, 22 by 16 pixels as the assert below confirms.
        QImage image(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    };
    const QImage red = filled(Qt::red), blue = filled(Qt::blue);
    list.SetCardThumbnail(QStringLiteral("1001"), red);
    QImage image = list.GetThumbnail(QStringLiteral("1001"));
    ASSERT_EQ(image.size(), QSize(22, 16));
    EXPECT_EQ(image.pixel(21, 15), qRgba(255, 0, 0, 255));
    // The thumbnail is the decoration of column 0 for the card's row.
    const QPixmap shown = list.model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(shown.toImage().pixel(5, 5), qRgba(255, 0, 0, 255));

    // Setting a thumbnail again for the same id replaces it, so the count stays 1.
    list.SetCardThumbnail(QStringLiteral("1001"), blue);
    EXPECT_EQ(list.GetImageCount(), 1);
    EXPECT_EQ(list.GetThumbnail(QStringLiteral("1001")).pixel(10, 8), qRgba(0, 0, 255, 255));

    // Kept for a card that is not listed yet; shown once it is.
    list.SetCardThumbnail(QStringLiteral("2000"), red);
    EXPECT_EQ(list.GetImageCount(), 2);
    cards.AddCard(MakeCard(QStringLiteral("2000")));
    list.FlushPendingRows();
    const QPixmap later = list.model()->index(2, 0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(later.toImage().pixel(5, 5), qRgba(255, 0, 0, 255));
    // A card without one keeps the place empty.
    const QPixmap none = list.model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>();
    // A row without a thumbnail gets a transparent decoration, so the id text keeps its place.
    EXPECT_EQ(qAlpha(none.toImage().pixel(5, 5)), 0);
}

TEST_F(CardGrid, CursorBlockKeysMoveUnderTheUpdateLockKeypadKeysWithout)
{
    // Adds 200 rows so that a page step moves several rows.
    for (int i = 0; i < 200; ++i)
        cards.AddCard(MakeCard(QString::number(5000 + i)));
    list.FlushPendingRows();
    list.setFocus();
    list.selectRow(0);
    bool lockedWhileMoving = false;
    // Records, at each change of the current row, whether updates were switched off at that
    // moment.
    QObject::connect(list.selectionModel(), &QItemSelectionModel::currentChanged,
                     [&] { lockedWhileMoving = !list.updatesEnabled(); });

    // A cursor-block PageDown moves with updates off, turns them back on afterwards, and leaves
    // one row selected.
    QTest::keyClick(&list, Qt::Key_PageDown);
    const int page = list.currentIndex().row();
    EXPECT_GT(page, 1);
    EXPECT_TRUE(lockedWhileMoving);
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);

    // The same key from the keypad moves without the update lock.
    QTest::keyClick(&list, Qt::Key_PageDown, Qt::KeypadModifier);
    EXPECT_GT(list.currentIndex().row(), page);
    EXPECT_FALSE(lockedWhileMoving);

    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_TRUE(lockedWhileMoving);
    EXPECT_TRUE(list.updatesEnabled());

    // A page step of the scroll bar is drawn once, after the step.
    list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(list.updatesEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.updatesEnabled());
}
