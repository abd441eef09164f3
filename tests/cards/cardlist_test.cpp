// The card store on its own: no view, no widgets. Its one listener is a recorder that checks the
// contract at every call and keeps its own copy of the row texts from what it is told.
#include "cards/CardList.h"
#include "common/CardTestUtil.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Listens to a list for its lifetime. Logs each call as "what row count" (the count the list has at the
// call) and follows the rows as a view would: "about to" calls come while the rows are as before, the
// others after; a row is read only once it has been reported.
class RecordingListener : public ICardListListener
{
public:
    explicit RecordingListener(CCardList& list) : m_list(list) { m_list.SetListener(this); }
    ~RecordingListener() override { m_list.SetListener(nullptr); }

    QStringList calls;
    // The row texts as the calls told of them.
    const QStringList& Rows() const { return m_rows; }

    void RowsAppended(int first, int last) override
    {
        Note("append", first);
        EXPECT_EQ(first, last);
        EXPECT_EQ(first, m_rows.size());
        EXPECT_EQ(m_list.GetItemCount(), last + 1);
        for (int row = first; row <= last && row < m_list.GetItemCount(); ++row)
            m_rows << m_list.GetRowText(row);
    }
    void RowAboutToBeInserted(int row) override
    {
        Note("insert<", row);
        EXPECT_EQ(m_pending, -1);
        EXPECT_GE(row, 0);
        EXPECT_LE(row, m_rows.size());
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size());
        m_pending = row;
    }
    void RowInserted(int row) override
    {
        Note("insert>", row);
        EXPECT_EQ(row, m_pending);
        m_pending = -1;
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size() + 1);
        if (row >= 0 && row <= m_rows.size() && row < m_list.GetItemCount())
            m_rows.insert(row, m_list.GetRowText(row));
    }
    void RowAboutToBeRemoved(int row) override
    {
        Note("remove<", row);
        EXPECT_EQ(m_pending, -1);
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size());
        ASSERT_GE(row, 0);
        ASSERT_LT(row, m_rows.size());
        EXPECT_EQ(m_list.GetRowText(row), m_rows[row]); // still there
        m_pending = row;
    }
    void RowRemoved(int row) override
    {
        Note("remove>", row);
        EXPECT_EQ(row, m_pending);
        m_pending = -1;
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size() - 1);
        if (row >= 0 && row < m_rows.size())
            m_rows.removeAt(row);
    }
    void RowChanged(int row) override
    {
        Note("change", row);
        EXPECT_GE(row, 0);
        EXPECT_LT(row, m_rows.size());
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size());
    }
    void AboutToReset() override
    {
        Note("reset<");
        EXPECT_EQ(m_list.GetItemCount(), m_rows.size());
    }
    void Reset() override
    {
        Note("reset>");
        EXPECT_EQ(m_list.GetItemCount(), 0);
        m_rows.clear();
    }

private:
    void Note(const char* what, int row = -1)
    {
        calls << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(row).arg(m_list.GetItemCount());
    }

    CCardList& m_list;
    QStringList m_rows;
    int m_pending = -1; // the row of an "about to" call awaiting its "done"
};

struct CardList : ::testing::Test
{
    CCardList list;
    RecordingListener listener{list};
    void Add(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            list.AddCard(MakeCard(QString::fromLatin1(id)));
    }
    // Whatever a test did, the listener was told of every row.
    void TearDown() override { EXPECT_EQ(listener.Rows(), RowTexts(list)); }
};
} // namespace

TEST_F(CardList, AddingAListedIdReplacesTheRecordInItsRow)
{
    Add({"10", "20", "30"});
    CCardInfo replacement = MakeCard(QStringLiteral("20"), QStringLiteral("New Name"),
                                     QStringLiteral("New rules"), QStringLiteral("A, B"));
    replacement.m_fields[FIELD_LANG] = QStringLiteral("German");
    replacement.SetDetails(QStringLiteral("pn"), QStringLiteral("pt"), QStringLiteral("pr\nmore"),
                           QStringLiteral("fl"), QStringLiteral("wm"), QStringLiteral("7"),
                           QStringLiteral("art"), QStringLiteral("ru"));
    list.AddCard(replacement);
    EXPECT_EQ(RowIds(list), Ids({"10", "20", "30"}));
    const CCardInfo& card = *list.GetCard(1);
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        EXPECT_EQ(card.m_fields[f], replacement.m_fields[f]) << f;
    EXPECT_EQ(card.m_shortRules, replacement.m_shortRules);
    EXPECT_EQ(card.m_shortSets, replacement.m_shortSets);
    EXPECT_EQ(card.m_tipSets, replacement.m_tipSets);
    EXPECT_EQ(card.m_shortPrintedRules, replacement.m_shortPrintedRules);
    EXPECT_EQ(list.GetCardName(QStringLiteral("20")), QStringLiteral("New Name"));
}

TEST_F(CardList, IdsCompareByTheirNumericValue)
{
    // Each case: ids added in order; then the ids of the records and the row texts.
    struct Case
    {
        std::initializer_list<const char*> added;
        std::initializer_list<const char*> records;
        std::initializer_list<const char*> rowTexts;
    } cases[] = {
        {{"123", "0123"}, {"0123"}, {"123"}},              // leading zero: same card, row text kept
        {{"abc", "xyz", "5"}, {"xyz", "5"}, {"abc", "5"}}, // no digits: all card 0
        {{"", "0"}, {"0"}, {""}},                          // empty is 0 as well
        {{" 42", "+42", "42x"}, {"42x"}, {" 42"}},         // white space, sign, trailing text
        {{"123", "4294967419"}, {"123", "4294967419"}, {"123", "4294967419"}}, // saturates, no wrap to 123
        {{"-7", "7"}, {"-7", "7"}, {"-7", "7"}},
    };
    for (const Case& c : cases)
    {
        CCardList fresh;
        for (const char* id : c.added)
            fresh.AddCard(MakeCard(QString::fromLatin1(id)));
        EXPECT_EQ(RowIds(fresh), Ids(c.records)) << *c.added.begin();
        EXPECT_EQ(RowTexts(fresh), Ids(c.rowTexts)) << *c.added.begin();
    }
    // A row text is kept unit for unit, one that starts like a byte-order mark included.
    for (char16_t mark : {u'\uFEFF', u'\uFFFE'})
    {
        CCardList fresh;
        const QString id = QChar(mark) + QStringLiteral("12");
        fresh.AddCard(MakeCard(id));
        EXPECT_EQ(fresh.GetRowText(0), id);
    }
    Add({"7", "8"});
    EXPECT_EQ(list.FindCardRow(QStringLiteral("007")), 0);
    EXPECT_EQ(list.FindCardRow(QStringLiteral("  8 of 9")), 1);
    EXPECT_EQ(list.FindCardRow(QStringLiteral("9")), -1);
}

TEST_F(CardList, VariantsLandAtBasePlusOffsetAndKeepFindingRows)
{
    Add({"1", "2", "3"});
    list.GetCard(1)->m_fields[FIELD_LANG] = QStringLiteral("French");
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("2"), QStringLiteral("21"), QStringLiteral("1"), 1), 2);
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("2"), QStringLiteral("20"), QStringLiteral("2"), 0), 1);
    EXPECT_EQ(RowIds(list), Ids({"1", "20", "2", "21", "3"}));
    for (const char* id : {"1", "20", "2", "21", "3"})
        EXPECT_EQ(list.GetCard(list.FindCardRow(QString::fromLatin1(id)))->m_fields[FIELD_ID],
                  QString::fromLatin1(id));
    const CCardInfo& variant = *list.GetCard(3);
    EXPECT_EQ(variant.m_fields[FIELD_ALTART], QStringLiteral("1"));
    EXPECT_EQ(variant.m_fields[FIELD_LANG], QStringLiteral("French")); // a copy of the base card
    EXPECT_EQ(variant.m_fields[FIELD_NAME], QStringLiteral("Card 2"));
    EXPECT_EQ(list.GetRowText(3), QStringLiteral("21"));

    // At the very end of the list.
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("3"), QStringLiteral("31"), QString(), 1), 5);
    // A position outside the list changes nothing.
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("99"), QString(), 7), -1);
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("99"), QString(), -1), -1);
    EXPECT_EQ(list.GetItemCount(), 6);
}

TEST_F(CardList, AVariantWithAListedIdOverwritesThatRow)
{
    Add({"1", "2", "3", "4"});
    list.GetCard(2)->m_fields[FIELD_RULES] = QStringLiteral("base rules");
    // Before and after the base row; the row keeps its place and its text.
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("3"), QStringLiteral("01"), QStringLiteral("2"), 1), 0);
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("3"), 1), 3);
    EXPECT_EQ(RowIds(list), Ids({"01", "2", "3", "4"}));
    EXPECT_EQ(RowTexts(list), Ids({"1", "2", "3", "4"}));
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_RULES], QStringLiteral("base rules"));
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_ALTART], QStringLiteral("2"));
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_NAME], QStringLiteral("Card 3"));

    // An unlisted base changes nothing, even when the new id is listed.
    EXPECT_EQ(list.InsertCardVariant(QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("5"), 0), -1);
    EXPECT_EQ(list.InsertTranslation(QStringLiteral("9"), QStringLiteral("2"), QString(),
                                     QStringLiteral("German"), 0),
              -1);
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_ALTART], QString());
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_LANG], QStringLiteral("English"));

    EXPECT_EQ(list.InsertTranslation(QStringLiteral("2"), QStringLiteral("200"), QString(),
                                     QStringLiteral("German"), 1),
              2);
    EXPECT_EQ(list.GetCard(2)->m_fields[FIELD_LANG], QStringLiteral("German"));
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_LANG], QStringLiteral("English"));
}

TEST_F(CardList, SplitHalvesAndOtherFacesAreMergedWithoutNewDisplayCopies)
{
    list.AddCard(MakeCard(QStringLiteral("5"), QStringLiteral("Fire"), QStringLiteral("Deal 2 damage.")));
    CCardInfo half = MakeCard(QStringLiteral("5"), QStringLiteral("Ice"), QStringLiteral("Tap target."));
    half.m_fields[FIELD_COST] = QStringLiteral("{1}{U}");
    half.m_fields[FIELD_TYPE] = QStringLiteral("Instant");
    list.AppendSplitHalf(half);
    const CCardInfo& card = *list.GetCard(0);
    EXPECT_EQ(card.m_fields[FIELD_COST], QStringLiteral("{1}{W} // {1}{U}"));
    EXPECT_EQ(card.m_fields[FIELD_TYPE], QStringLiteral("Creature // Instant"));
    EXPECT_EQ(card.m_fields[FIELD_RULES], QStringLiteral("Deal 2 damage.\n//\nTap target."));
    EXPECT_EQ(card.m_fields[FIELD_NAME], QStringLiteral("Fire"));
    EXPECT_EQ(card.m_shortRules, QStringLiteral("Deal 2 damage.")); // made before the merge

    struct Case
    {
        const char* power;
        const char* toughness;
        const char* expected;
    } faces[] = {
        {"", "", "R\n-----\nBack\nLegend\nFlip text."},
        {"3", "", "R\n-----\nBack\nLegend\n3/\nFlip text."},
        {"", "4", "R\n-----\nBack\nLegend\n/4\nFlip text."},
        {"3", "4", "R\n-----\nBack\nLegend\n3/4\nFlip text."},
    };
    for (const Case& c : faces)
    {
        CCardList fresh;
        fresh.AddCard(MakeCard(QStringLiteral("8"), QStringLiteral("Front"), QStringLiteral("R")));
        CCardInfo face = MakeCard(QStringLiteral("8"), QStringLiteral("Back"), QStringLiteral("Flip text."));
        face.m_fields[FIELD_TYPE] = QStringLiteral("Legend");
        face.m_fields[FIELD_POWER] = QString::fromLatin1(c.power);
        face.m_fields[FIELD_TOUGHNESS] = QString::fromLatin1(c.toughness);
        fresh.AppendOtherFace(face);
        EXPECT_EQ(fresh.GetCard(0)->m_fields[FIELD_RULES], QString::fromLatin1(c.expected));
        EXPECT_EQ(fresh.GetCard(0)->m_fields[FIELD_POWER], QStringLiteral("1"));
    }
}

// Many halves and faces into one card give the texts joined in order, which copies, details and a save's
// reading of the fields see whole.
TEST_F(CardList, ManyMergesIntoOneCardKeepEveryPiece)
{
    list.AddCard(MakeCard(QStringLiteral("5"), QStringLiteral("Fire"), QStringLiteral("Deal 2 damage.")));
    list.AddCard(MakeCard(QStringLiteral("6"), QStringLiteral("Front"), QStringLiteral("R")));
    QString cost = QStringLiteral("{1}{W}"), type = QStringLiteral("Creature");
    QString rules = QStringLiteral("Deal 2 damage."), flipRules = QStringLiteral("R");
    for (int i = 0; i < 300; ++i)
    {
        const QString n = QString::number(i);
        CCardInfo half = MakeCard(QStringLiteral("5"), QStringLiteral("Ice"), QString::fromUtf8("Tap ✓") + n);
        half.m_fields[FIELD_COST] = QStringLiteral("{") + n + QStringLiteral("}");
        half.m_fields[FIELD_TYPE] = QString::fromUtf8("Sorcery — ") + n;
        list.AppendSplitHalf(half);
        cost += QStringLiteral(" // {") + n + QStringLiteral("}");
        type += QString::fromUtf8(" // Sorcery — ") + n;
        rules += QString::fromUtf8("\n//\nTap ✓") + n;

        CCardInfo face = MakeCard(QStringLiteral("6"), QStringLiteral("Back") + n, QStringLiteral("Flip."));
        face.m_fields[FIELD_TYPE] = QStringLiteral("Legend");
        list.AppendOtherFace(face);
        flipRules += QStringLiteral("\n-----\nBack") + n + QStringLiteral("\nLegend\n1/2\nFlip.");
    }
    const CCardInfo& card = *list.GetCard(0);
    EXPECT_EQ(card.m_fields[FIELD_COST], cost);
    EXPECT_EQ(card.m_fields[FIELD_TYPE], type);
    EXPECT_EQ(card.m_fields[FIELD_RULES], rules);
    EXPECT_EQ(card.m_fields[FIELD_NAME], QStringLiteral("Fire"));
    EXPECT_EQ(card.m_shortRules, QStringLiteral("Deal 2 damage."));
    EXPECT_EQ(std::string(card.m_fields.Utf8(FIELD_RULES)), rules.toStdString());
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_RULES], flipRules);

    // A variant is a copy of the merged card; details then change it and leave the merged texts.
    ASSERT_EQ(list.InsertCardVariant(QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("2"), 1), 1);
    list.UpdateCardDetails(QStringLiteral("5"), QStringLiteral("Feu"), QString(), QString(), QString(),
                           QString(), QString(), QString(), QString());
    for (int row : {0, 1})
    {
        EXPECT_EQ(list.GetCard(row)->m_fields[FIELD_COST], cost) << row;
        EXPECT_EQ(list.GetCard(row)->m_fields[FIELD_RULES], rules) << row;
        EXPECT_EQ(list.GetCard(row)->m_fields[FIELD_TYPE], type) << row;
    }
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_PRINTEDNAME], QStringLiteral("Feu"));
    EXPECT_EQ(list.GetCard(1)->m_fields[FIELD_ALTART], QStringLiteral("2"));
}

TEST_F(CardList, OperationsOnUnlistedIdsChangeNothing)
{
    Add({"1"});
    const QString none = QStringLiteral("2");
    EXPECT_EQ(list.FindCardRow(none), -1);
    EXPECT_EQ(list.GetCardName(none), QString());
    list.SetCardAltArt(none, QStringLiteral("3"));
    list.AppendSplitHalf(MakeCard(none));
    list.AppendOtherFace(MakeCard(none));
    list.UpdateCardDetails(none, QStringLiteral("a"), QString(), QString(), QString(), QString(), QString(),
                           QString(), QString());
    list.DeleteCard(none);
    EXPECT_FALSE(list.DeleteCardAt(5));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_RULES], QString());
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_ALTART], QString());

    list.SetCardAltArt(QStringLiteral("01"), QStringLiteral("3"));
    EXPECT_EQ(list.GetCard(0)->m_fields[FIELD_ALTART], QStringLiteral("3"));
}

TEST_F(CardList, DetailsRebuildTheirDisplayCopies)
{
    Add({"4"});
    const QString longText = QStringLiteral("Flavor that runs well past the forty characters of a cell");
    list.UpdateCardDetails(QStringLiteral("4"), QStringLiteral("Gedruckt"), QStringLiteral("Kreatur"),
                           QStringLiteral("Line one\nLine two"), longText, QStringLiteral("W"),
                           QStringLiteral("12"), QStringLiteral("Artist"), QStringLiteral("R1"));
    const CCardInfo& card = *list.GetCard(0);
    EXPECT_EQ(card.m_fields[FIELD_PRINTEDNAME], QStringLiteral("Gedruckt"));
    EXPECT_EQ(card.m_fields[FIELD_CARDNUM], QStringLiteral("12"));
    EXPECT_EQ(card.m_shortPrintedRules, QStringLiteral("Line one") + QChar(0x2026));
    EXPECT_EQ(card.m_shortFlavor, CCardInfo::ShortText(longText));
    EXPECT_EQ(card.m_shortRulings, QStringLiteral("R1"));
}

TEST_F(CardList, DeletingAndClearingKeepRowsInStep)
{
    Add({"1", "2", "3"});
    EXPECT_TRUE(list.DeleteCardAt(1));
    EXPECT_EQ(RowIds(list), Ids({"1", "3"}));
    EXPECT_EQ(list.FindCardRow(QStringLiteral("3")), 1);
    EXPECT_EQ(list.FindCardRow(QStringLiteral("2")), -1);
    EXPECT_EQ(listener.Rows(), Ids({"1", "3"}));
    list.AddCard(MakeCard(QStringLiteral("2")));
    EXPECT_EQ(list.FindCardRow(QStringLiteral("2")), 2);

    list.DeleteCard(QStringLiteral("1"));
    EXPECT_EQ(RowIds(list), Ids({"3", "2"}));
    list.ClearCards();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.FindCardRow(QStringLiteral("3")), -1);
    EXPECT_TRUE(listener.Rows().isEmpty());
    list.ClearCards();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(listener.calls.mid(listener.calls.size() - 4),
              QStringList({"reset< -1 2", "reset> -1 0", "reset< -1 0", "reset> -1 0"}));
}

// Many inserts, overwrites and deletes at every kind of place, checked every 50 steps against a plain
// array of ids: rows, row texts, look-ups by id, the rows' records and the rows the listener was told of
// must always agree.
TEST_F(CardList, RowsAndLookupsAgreeWithAPlainArrayThroughManyChanges)
{
    std::vector<int> ids;
    ChurnRows(list, ids,
              [&]
              {
                  ASSERT_EQ(list.GetItemCount(), int(ids.size()));
                  for (size_t r = 0; r < ids.size(); ++r)
                  {
                      const QString id = QString::number(ids[r]);
                      ASSERT_EQ(list.GetRowText(int(r)), id);
                      ASSERT_EQ(list.GetCard(int(r))->m_fields[FIELD_ID], id);
                      ASSERT_EQ(list.FindCardRow(id), int(r));
                  }
                  ASSERT_EQ(listener.Rows(), RowTexts(list));
              });
}

// The list tells its one listener every change, "about to" before the rows move, and nothing once the
// listener is gone.
TEST(CardListAlone, TellsItsListenerOfEveryChangeInOrder)
{
    CCardList list;
    QStringList calls;
    {
        RecordingListener recorder(list);
        list.AddCard(MakeCard(QStringLiteral("1")));
        list.AddCard(MakeCard(QStringLiteral("2")));
        list.AddCard(MakeCard(QStringLiteral("1"))); // replaced in place: nothing to tell
        list.SetCardAltArt(QStringLiteral("1"), QStringLiteral("a"));
        list.InsertCardVariant(QStringLiteral("1"), QStringLiteral("10"), QString(), 1);
        list.UpdateCardDetails(QStringLiteral("2"), QStringLiteral("p"), {}, {}, {}, {}, {}, {}, {});
        list.DeleteCard(QStringLiteral("1"));
        list.ClearCards();
        calls = recorder.calls;
    }
    EXPECT_EQ(calls, QStringList({"append 0 1", "append 1 2", "insert< 1 2", "insert> 1 3", "change 2 3",
                                  "remove< 0 3", "remove> 0 2", "reset< -1 2", "reset> -1 0"}));
    RecordingListener other(list);
    list.SetListener(nullptr);
    list.AddCard(MakeCard(QStringLiteral("3")));
    EXPECT_TRUE(other.calls.isEmpty());
}
