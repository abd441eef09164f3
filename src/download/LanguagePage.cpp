#include "download/LanguagePage.h"

#include "cards/CardInfo.h"
#include "cards/CardList.h"
#include "download/CardText.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "download/PageStep.h"
#include "download/PrintingRows.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <set>

namespace
{
// The leading digits of a text as a number; 0 without any.
int LeadingNumber(const QString& text)
{
    return IsPrintingId(text) ? StrToInt(text) : 0;
}

bool IsPrintingRow(const CXmlNode* tr)
{
    return tr->GetChildCount() >= 3 && tr->GetChild(0)->m_name == "td" && tr->GetChild(1)->m_name == "td" &&
           tr->GetChild(0)->HasChild("a");
}

// The pagingControls div of a paging row, or null.
const CXmlNode* PagingControls(const CXmlNode* tr)
{
    if (tr->GetChildCount() != 1 || tr->GetChild(0)->m_name != "td" || !tr->GetChild(0)->HasChild("div"))
        return nullptr;
    const CXmlNode* div = tr->GetChild(0)->GetChild("div");
    return std::string_view(div->GetAttribute("class")) == "pagingControls" ? div : nullptr;
}

// What one first-page call shares with the calls for the pages it links.
struct LanguageWalk
{
    CDownloadJob* pJob;
    QString cardId;
    QString cardName;
    bool bNameRead;
    QString language;
    CPrintingList printings;
    std::set<int> pagesRead;
};

bool ReadOnePage(LanguageWalk& walk, int page)
{
    std::vector<LanguageEntry> entries;
    PageStep step;
    // The card's name is read once, in the same hand-over as the first status.
    step.name = walk.cardName;
    step.pCardId = walk.bNameRead ? nullptr : &walk.cardId;
    step.status = QStringLiteral(" Language Page");
    if (page != 0)
        step.status += QStringLiteral(" %1").arg(page + 1);
    step.url = TessarilBaseUrl() + QStringLiteral("/Pages/Card/Languages.aspx?");
    if (page != 0)
        step.url += QStringLiteral("page=%1&").arg(page);
    step.url += QStringLiteral("multiverseid=") + UrlEncodeForm(walk.cardId);
    step.read = [&](const CXmlNode* pRoot) -> QString
    {
        const CXmlNode* table = FindXmlElement(pRoot, "table", "class", "cardList");
        if (!table)
            return QStringLiteral("'cardList' table not found for card ");
        entries = ReadLanguageTable(table, walk.language, page == 0);
        return QString();
    };
    const bool bRead = RunPageStep(walk.pJob, step);
    walk.cardName = step.name;
    walk.bNameRead = true;
    if (!bRead)
        return false;

    for (const LanguageEntry& entry : entries)
    {
        if (entry.page < 0)
        {
            // Neither an id-less row nor the English card itself becomes a printing, and none counts twice.
            if (!SameCardId(entry.id, walk.cardId))
                walk.printings.Append(entry.id);
            continue;
        }
        // A page linked twice is read once.
        if (!walk.pagesRead.insert(entry.page).second)
            continue;
        if (!ReadOnePage(walk, entry.page))
            return false;
    }
    return true;
}
} // namespace

std::vector<LanguageEntry> ReadLanguageTable(const CXmlNode* pTable, const QString& language, bool bFirstPage)
{
    std::vector<LanguageEntry> entries;
    const int count = pTable->GetChildCount();
    // The first row holds the headings, whatever it looks like.
    for (int i = 1; i < count; ++i)
    {
        const CXmlNode* tr = pTable->GetChild(i);
        if (tr->m_name != "tr")
            continue;
        if (bFirstPage)
        {
            if (const CXmlNode* div = PagingControls(tr))
            {
                const int links = div->GetChildCount();
                for (int k = 0; k < links; ++k)
                {
                    const CXmlNode* a = div->GetChild(k);
                    if (a->m_name != "a")
                        continue;
                    const int p = LeadingNumber(GetUrlParam(a->GetAttribute("href"), "page"));
                    // Only the numbered links count: arrows and the link to the first page are passed over.
                    if (p != 0 && a->m_text == std::to_string(static_cast<long long>(p) + 1))
                        entries.push_back({QString(), p});
                }
                continue;
            }
        }
        if (!IsPrintingRow(tr))
            continue;
        const QString cell = NormalizeCardText(tr->GetChild(1)->m_text);
        if (cell.startsWith(language))
            entries.push_back(
                {GetUrlParam(tr->GetChild(0)->GetChild("a")->GetAttribute("href"), "multiverseid"), -1});
    }
    return entries;
}

void ApplyTranslations(CCardList& list, const QString& cardId, const QStringList& printings,
                       const QString& language)
{
    if (printings.isEmpty() || list.FindCardRow(cardId) < 0)
        return;
    QStringList rows = printings;
    // A split card is one row in every language.
    if (list.GetCardName(cardId).contains(QStringLiteral(" // ")))
        rows = rows.mid(0, 1);
    PlaceTranslations(list, cardId, rows, language, rows.size() >= 2);
    list.DeleteCard(cardId);
}

bool ReadLanguagePage(CDownloadJob* pJob, const QString& cardId, QStringList& printings, int page)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    const int nLanguage = pJob->m_nLanguage;
    LanguageWalk walk{pJob,
                      cardId,
                      QString(),
                      false,
                      nLanguage >= 0 && nLanguage < LANGUAGE_COUNT ? WStr(g_LanguageNames[nLanguage])
                                                                   : QString(),
                      CPrintingList(printings),
                      {}};
    if (page != 0)
        return ReadOnePage(walk, page);
    walk.pagesRead.insert(0);
    if (!ReadOnePage(walk, 0))
        return false;
    if (printings.isEmpty())
        return true;

    pDlg->ChangeCards([&](CCardList& list) { ApplyTranslations(list, cardId, printings, walk.language); });
    return true;
}
