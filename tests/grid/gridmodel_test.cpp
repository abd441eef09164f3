// The grid's model over the card store: what the view is told of the rows, batches, the selection and
// the thumbnails as rows come and go.
#include "cards/CardListCtrl.h"
#include "common/CardTestUtil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct GridModel : ::testing::Test
{
    CCardList list;
    CCardListCtrl grid{list};
    void Add(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            list.AddCard(MakeCard(QString::fromLatin1(id)));
    }
    // Column 0 of every row the view has.
    QStringList Shown() const
    {
        QStringList shown;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            shown << grid.model()->index(r, 0).data().toString();
        return shown;
    }
};
} // namespace

TEST_F(GridModel, DeletingAndClearingKeepRowsAndThumbnailsInStep)
{
    Add({"1", "2", "3"});
    QImage thumbnail(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, QImage::Format_ARGB32);
    thumbnail.fill(Qt::red);
    grid.SetCardThumbnail(QStringLiteral("2"), thumbnail);
    grid.SetCardThumbnail(QStringLiteral("3"), thumbnail);
    EXPECT_TRUE(list.DeleteCardAt(1));
    EXPECT_TRUE(grid.GetThumbnail(QStringLiteral("2")).isNull()); // no row shows it any more
    EXPECT_EQ(grid.GetImageCount(), 2);                           // but the image stays until cleared
    list.AddCard(MakeCard(QStringLiteral("2")));
    EXPECT_TRUE(grid.GetThumbnail(QStringLiteral("2")).isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), Ids({"1", "3", "2"}));

    list.DeleteCard(QStringLiteral("1"));
    list.ClearCards();
    EXPECT_EQ(grid.GetImageCount(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    list.ClearCards();
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(GridModel, TheViewLearnsOfEveryRow)
{
    Add({"1", "2", "3"});
    QCoreApplication::processEvents(); // appended rows are reported in one batch
    EXPECT_EQ(grid.model()->rowCount(), 3);
    Add({"4"});
    list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("11"), QString(), 1); // reports "4" first
    EXPECT_EQ(grid.model()->rowCount(), 5);
    list.DeleteCardAt(0);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(Shown(), Ids({"11", "2", "3", "4"}));
}

// The store's many inserts, overwrites and deletes at every kind of place, with appends still pending
// at the start: the view's rows agree with the store's at every check.
TEST_F(GridModel, TheViewAgreesWithTheListThroughManyChanges)
{
    std::vector<int> ids;
    ChurnRows(list, ids,
              [&]
              {
                  QCoreApplication::processEvents();
                  QStringList expected;
                  for (int id : ids)
                      expected << QString::number(id);
                  ASSERT_EQ(Shown(), expected);
              });
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.model()->rowCount(), int(ids.size()));
}

// Within a batch, inserts and deletes reach the view at once, and the selected card stays
// selected wherever it moved.
TEST_F(GridModel, ChangesInABatchReachTheViewAtOnceAndKeepTheSelection)
{
    Add({"1", "2", "3", "4"});
    QCoreApplication::processEvents();
    grid.selectRow(2); // card 3
    {
        CCardListModel::Batch batch(*grid.Model());
        list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("10"), QString(), 0);
        list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("11"), QString(), 1);
        list.DeleteCard(QStringLiteral("2"));
        list.DeleteCard(QStringLiteral("4"));
        EXPECT_EQ(RowIds(list), Ids({"10", "1", "11", "3"}));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), Ids({"10", "1", "11", "3"}));
    EXPECT_EQ(grid.selectionModel()->currentIndex().row(), 3);
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_FALSE(grid.selectionModel()->isRowSelected(2, QModelIndex()));

    // The selected card deleted in a batch leaves no row selected.
    {
        CCardListModel::Batch batch(*grid.Model());
        list.DeleteCard(QStringLiteral("3"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_FALSE(grid.selectionModel()->hasSelection());
}
