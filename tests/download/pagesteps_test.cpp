// The page steps of whole sets against the site simulator: English with additional information, another
// language with and without it, and the same set downloaded again.
#include "CardPages.h"
#include "SimModel.h"
#include "TessarilSim.h"
#include "common/MessageBoxScript.h"
#include "common/WorkerFixture.h"
#include "download/CardText.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace cardpages;
using namespace dltest;

namespace
{
struct Row
{
    QString id, altart, lang;
    const tsim::SimCard* card;
};

class PageStepsTest : public WorkerFixture<RecordingView, SimSuiteTest>
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        s_server->ClearFaults();
        s_server->ClearRequests();
        m_sets = ReadSetListFile();
        // The smallest set that holds every page shape.
        for (int i = 0; i < m_sets.names.size(); ++i)
        {
            const tsim::SimSet* set = tsim::SimModel::Get().FindSet(m_sets.names[i].toStdString());
            if (set && int(set->cards.size()) > tsim::slot::kFirstNotation &&
                (!m_set || set->cards.size() < m_set->cards.size()))
            {
                m_set = set;
                m_index = i;
            }
        }
        ASSERT_NE(m_set, nullptr);
    }

    bool Run(int language, bool extraInfo)
    {
        CDownloadJob* job = MakeJob(m_dlg.get(), m_sets, m_index, false);
        job->m_nLanguage = language;
        job->m_bExtraInfo = extraInfo;
        return RunJob(job);
    }

    // The rows the set should give: the English rows with each card's printings in the language in place
    // of its group of rows; a card without such a printing keeps its English row, and with additional
    // information its English variants.
    std::vector<Row> Expected(int language, bool extraInfo) const
    {
        const auto english = tsim::SimModel::Get().ExpectedEnglishRows(*m_set);
        std::vector<Row> rows;
        for (size_t i = 0; i < english.size();)
        {
            tsim::SimModel::IdInfo info;
            EXPECT_TRUE(tsim::SimModel::Get().FindId(english[i].id, info)) << english[i].id;
            const tsim::SimCard* card = info.card;
            size_t end = i;
            while (end < english.size() && tsim::SimModel::Get().FindId(english[end].id, info) &&
                   info.card == card)
                ++end;
            std::vector<int> translated;
            for (const tsim::SimTranslation& t : card->translations)
                if (language != 0 && t.language == language)
                    translated.push_back(t.id);
            // Erased, not resized: GCC 12 at -O3 reports a false -Warray-bounds for the resize.
            if (card->IsSplit() && translated.size() > 1)
                translated.erase(translated.begin() + 1, translated.end());
            const QString lang = WStr(g_LanguageNames[language]);
            if (!translated.empty())
            {
                for (size_t k = 0; k < translated.size(); ++k)
                    rows.push_back({QString::number(translated[k]),
                                    translated.size() > 1 ? QString::number(k + 1) : QString(), lang, card});
            }
            else if (language == 0 || extraInfo)
            {
                for (size_t k = i; k < end; ++k)
                    rows.push_back({QString::number(english[k].id), QString::fromStdString(english[k].altart),
                                    "English", card});
            }
            else
            {
                rows.push_back({QString::number(card->id), QString(), "English", card});
            }
            i = end;
        }
        return rows;
    }

    void ExpectRows(const std::vector<Row>& expected, bool extraInfo)
    {
        const CCardList& list = m_dlg->m_listCards;
        ASSERT_EQ(list.GetItemCount(), int(expected.size()));
        for (int i = 0; i < list.GetItemCount(); ++i)
        {
            const CCardInfo* got = list.GetCard(i);
            const Row& want = expected[size_t(i)];
            EXPECT_EQ(got->m_fields[FIELD_ID], want.id) << i;
            EXPECT_EQ(got->m_fields[FIELD_ALTART], want.altart) << want.id.toStdString();
            EXPECT_EQ(got->m_fields[FIELD_LANG], want.lang) << want.id.toStdString();
            EXPECT_EQ(got->m_fields[FIELD_NAME], QString::fromStdString(want.card->name))
                << want.id.toStdString();
            // A card whose printings do not name it keeps what it had: nothing.
            const auto& printings = want.card->printings;
            const bool unnamed =
                want.lang == "English" && want.id == QString::number(want.card->id) && printings.size() > 1 &&
                std::find(printings.begin(), printings.end(), want.card->id) == printings.end();
            if (!extraInfo || unnamed)
            {
                EXPECT_EQ(got->m_fields[FIELD_PRINTEDNAME], "");
                EXPECT_EQ(got->m_fields[FIELD_ARTIST], "");
                continue;
            }
            const bool labels = !want.card->noKnownLabel;
            EXPECT_EQ(got->m_fields[FIELD_ARTIST], labels && !want.card->artistWithoutLink
                                                       ? QString::fromStdString(want.card->artist)
                                                       : QString())
                << want.id.toStdString();
            EXPECT_EQ(got->m_fields[FIELD_CARDNUM],
                      labels ? QString::fromStdString(want.card->cardNumber) : QString())
                << want.id.toStdString();
            EXPECT_FALSE(got->m_fields[FIELD_PRINTEDNAME].isEmpty()) << want.id.toStdString();
            const int rulings = got->m_fields[FIELD_RULINGS].isEmpty()
                                    ? 0
                                    : int(got->m_fields[FIELD_RULINGS].count(QLatin1Char('\n'))) + 1;
            const bool rulingsShown = want.card->rulingsShape == tsim::SimCard::Rulings::Whole;
            EXPECT_EQ(rulings, rulingsShown ? int(want.card->rulings.size()) : 0) << want.id.toStdString();
        }
    }

    const CCardInfo* Listed(const tsim::SimCard& card, int language = 0) const
    {
        int id = card.id;
        for (const tsim::SimTranslation& t : card.translations)
            if (language != 0 && t.language == language)
            {
                id = t.id;
                break;
            }
        const int row = m_dlg->m_listCards.FindCardRow(QString::number(id));
        return row < 0 ? nullptr : m_dlg->m_listCards.GetCard(row);
    }
    int Requested(const std::string& part) const
    {
        int n = 0;
        for (const tsim::LoggedRequest& r : s_server->Requests())
            n += r.path.find(part) != std::string::npos;
        return n;
    }

    ProxyScope m_proxy{s_server->ProxyUrl()};
    SetListFile m_sets;
    const tsim::SimSet* m_set = nullptr;
    int m_index = -1;
};
} // namespace

TEST_F(PageStepsTest, EnglishWithAdditionalInformation)
{
    MessageBoxScript boxes;
    ASSERT_TRUE(Run(0, true));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(m_dlg->m_staticStatus.text(), "");
    ExpectRows(Expected(0, true), true);
    EXPECT_EQ(Requested("output=compact"), 0);
    EXPECT_EQ(Requested("Languages.aspx"), 0);

    const auto& cards = m_set->cards;
    namespace slot = tsim::slot;
    // A split card keeps one row, its text folded: the other half's type joins the type.
    const CCardInfo* split = Listed(cards[slot::kSplit]);
    ASSERT_NE(split, nullptr);
    EXPECT_TRUE(split->m_fields[FIELD_PRINTEDTYPE].contains(" // "))
        << split->m_fields[FIELD_PRINTEDTYPE].toStdString();
    EXPECT_EQ(split->m_fields[FIELD_PRINTEDRULES].count("\n//\n"), 1);
    // "\n//\n" with too few lines after it is kept as read.
    const CCardInfo* shortFold = Listed(cards[slot::kShortFold]);
    ASSERT_NE(shortFold, nullptr);
    EXPECT_TRUE(shortFold->m_fields[FIELD_PRINTEDRULES].contains("\n//\n"));
    EXPECT_FALSE(shortFold->m_fields[FIELD_PRINTEDTYPE].contains(" // "));
    // "Types:" after the fold replaces the type.
    const CCardInfo* second = Listed(cards[slot::kSecondSplit]);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->m_fields[FIELD_PRINTEDTYPE].contains(" // "));
    // No known label: printed name and rulings only.
    const CCardInfo* bare = Listed(cards[slot::kNoKnownLabel]);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->m_fields[FIELD_PRINTEDNAME].isEmpty());
    for (int f : {FIELD_PRINTEDTYPE, FIELD_PRINTEDRULES, FIELD_FLAVOR, FIELD_WATERMARK})
        EXPECT_EQ(bare->m_fields[f], "");
    // Two-faced: each face's own values.
    const CCardInfo* front = Listed(cards[slot::kTwoFacedFront]);
    const CCardInfo* back = Listed(cards[slot::kTwoFacedBack]);
    ASSERT_TRUE(front && back);
    EXPECT_EQ(front->m_fields[FIELD_PRINTEDTYPE], NormalizeCardText(cards[slot::kTwoFacedFront].typeLine));
    EXPECT_EQ(back->m_fields[FIELD_PRINTEDTYPE], NormalizeCardText(cards[slot::kTwoFacedBack].typeLine));
    EXPECT_EQ(Listed(cards[slot::kOwnLinkMissing])->m_fields[FIELD_ALTART], "");
    // One page per row: the card's, then every other printing's.
    EXPECT_EQ(Requested("Details.aspx"), int(m_dlg->m_listCards.GetItemCount()));
}

TEST_F(PageStepsTest, GermanWithAdditionalInformationTwice)
{
    MessageBoxScript boxes;
    ASSERT_TRUE(Run(4, true));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
    const std::vector<Row> expected = Expected(4, true);
    ExpectRows(expected, true);

    const auto& cards = m_set->cards;
    namespace slot = tsim::slot;
    // Printed values in German, the English columns as they were.
    const tsim::SimCard& many = cards[slot::kManyLanguages];
    const CCardInfo* german = Listed(many, 4);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->m_fields[FIELD_NAME], QString::fromStdString(many.name));
    EXPECT_NE(german->m_fields[FIELD_PRINTEDNAME], QString::fromStdString(many.name));
    EXPECT_EQ(german->m_fields[FIELD_ALTART], "1");
    // The three pages of that card's table, each once.
    const std::string id = std::to_string(many.id);
    EXPECT_EQ(Requested("Languages.aspx?multiverseid=" + id), 1);
    EXPECT_EQ(Requested("Languages.aspx?page=1&multiverseid=" + id), 1);
    EXPECT_EQ(Requested("Languages.aspx?page=2&multiverseid=" + id), 1);
    EXPECT_TRUE(m_dlg->Statuses().contains(QString::fromStdString(many.name) + " Language Page 3"));
    // Both German printings of the split card had their page read; only the first is a row.
    int splitGerman = 0;
    for (const tsim::SimTranslation& t : cards[slot::kSplit].translations)
        if (t.language == 4)
        {
            ++splitGerman;
            EXPECT_EQ(Requested("multiverseid=" + std::to_string(t.id)), 1) << t.id;
        }
    EXPECT_EQ(splitGerman, 2);
    // The never-translated card stays English with its own values.
    const CCardInfo* english = Listed(cards[slot::kNeverTranslated], 4);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->m_fields[FIELD_LANG], "English");

    std::vector<CCardInfo> before;
    for (int i = 0; i < m_dlg->m_listCards.GetItemCount(); ++i)
        before.push_back(*m_dlg->m_listCards.GetCard(i));
    ASSERT_TRUE(Run(4, true));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(m_dlg->m_listCards.GetItemCount(), int(before.size()));
    for (int i = 0; i < int(before.size()); ++i)
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            EXPECT_EQ(m_dlg->m_listCards.GetCard(i)->m_fields[f], before[size_t(i)].m_fields[f])
                << i << " " << f;
}

TEST_F(PageStepsTest, OtherLanguagesWithoutAdditionalInformation)
{
    MessageBoxScript boxes;
    // Portuguese cells carry a region; both Chinese languages are told apart.
    for (int language : {8, 1, 2})
    {
        m_dlg->m_listCards.ClearCards();
        ASSERT_TRUE(Run(language, false));
        EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
        ExpectRows(Expected(language, false), false);
    }
    EXPECT_EQ(Requested("Details.aspx"), 0);
    EXPECT_EQ(Requested("output=compact"), 0);
}
