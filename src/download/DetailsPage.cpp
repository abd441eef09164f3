/*
 * Parses a card's details page and stores its values in the card list. ReadDetailsDocument walks
 * from the content container to the title span, then to the card's details table (or, on a
 * two-faced page, the face whose image shows the card id). From there it reads the optional
 * variations, the labelled rows of the right column and the rulings, and it stops with a message
 * at the first element it lacks. ReadDetailsPage runs that inside a PageStep and places any
 * variants during the read. Its apply stores values through StoreDetails, and afterwards it reads
 * each other printing's own page with printing handling turned off, so the recursion goes one
 * level deep.
 */
#include "download/DetailsPage.h"

#include "cards/CardList.h"
#include "download/CardText.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "download/PageStep.h"
#include "download/PrintingRows.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <string_view>

namespace
{
// The three forms the site gives the rulings row's id, in the order they are tried.
const char* const kRulingsRowIds[] = {
    "ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_rulingsRow",
    "ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_ctl05_rulingsRow",
    "ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_ctl06_rulingsRow",
};

// A thin alias so the calls below stay short.
const CXmlNode* Find(const CXmlNode* below, const char* tag, const char* attr, const char* value)
{
    return FindXmlElement(below, tag, attr, value);
}

// A row whose first two of at least two child elements are both named name.
bool HasTwoCells(const CXmlNode* row, const char* name)
{
    return row->GetChildCount() >= 2 && row->GetChild(0)->m_name == name && row->GetChild(1)->m_name == name;
}

// The component table of a two-faced page that shows the face cardId, or null.
const CXmlNode* FindFace(const CXmlNode* container, const QString& cardId)
{
    // The expected path is container, div, table, second row. Each cell of that row is searched
    // for a component table, and the match is the one whose left-column image has a multiverseid
    // equal to cardId.
    if (!container->HasChild("div"))
        return nullptr;
    const CXmlNode* div = container->GetChild("div");
    if (!div->HasChild("table"))
        return nullptr;
    const CXmlNode* table = div->GetChild("table");
    if (table->GetChildCount() < 2 || table->GetChild(1)->m_name != "tr")
        return nullptr;
    const CXmlNode* tr = table->GetChild(1);
    const int cells = tr->GetChildCount();
    for (int i = 0; i < cells; ++i)
    {
        const CXmlNode* component = Find(tr->GetChild(i), "table", "class", "cardDetails cardComponent");
        if (!component)
            continue;
        const CXmlNode* left = Find(component, "td", "class", "leftCol");
        if (left && left->HasChild("img") &&
            GetUrlParam(left->GetChild("img")->GetAttribute("src"), "multiverseid") == cardId)
            return component;
    }
    return nullptr;
}

QString Rulings(const CXmlNode* details, const QStringList& symbols, const QStringList& symbolNames)
{
    const CXmlNode* row = nullptr;
    // The assignment inside the condition keeps the first id that matches, and the loop stops
    // there.
    for (const char* id : kRulingsRowIds)
        if ((row = Find(details, "tr", "id", id)))
            break;
    if (!row)
        return QString();
    const CXmlNode* posts = Find(row, "div", "class", "postContainer");
    if (!posts || !posts->HasChild("table"))
        return QString();
    const CXmlNode* table = posts->GetChild("table");
    QString rulings;
    const int count = table->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        const CXmlNode* tr = table->GetChild(i);
        // Each ruling row has two td cells: its heading text in the first and the ruling in the
        // second.
        if (tr->m_name != "tr" || !HasTwoCells(tr, "td"))
            continue;
        QString text = NormalizeCardText(GetNodeText(symbols, symbolNames, tr->GetChild(1)));
        // Line breaks inside one ruling become spaces, so that each ruling takes one line of the
        // joined text.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!rulings.isEmpty())
            rulings += QLatin1Char('\n');
        rulings += NormalizeCardText(tr->GetChild(0)->m_text) + QLatin1Char(' ') + text;
    }
    return rulings;
}
// The card's values, and with a printing list the values every printing shares for each other printing.
void StoreDetails(CCardList& list, const QString& cardId, const QStringList* printings, const CardDetails& v)
{
    // Without a printing list only the card itself is updated, with all eight values.
    if (!printings)
    {
        list.UpdateCardDetails(cardId, v.printedName, v.printedType, v.printedRules, v.flavor, v.watermark,
                               v.cardNum, v.artist, v.rulings);
        return;
    }
    for (const QString& id : *printings)
    {
        // Flavor, number and artist differ between printings; their own page gives them next.
        if (SameCardId(id, cardId))
            list.UpdateCardDetails(cardId, v.printedName, v.printedType, v.printedRules, v.flavor,
                                   v.watermark, v.cardNum, v.artist, v.rulings);
        else
            list.UpdateCardDetails(id, v.printedName, v.printedType, v.printedRules, QString(), v.watermark,
                                   QString(), QString(), v.rulings);
    }
}
} // namespace

void FoldSplitText(QString& rules, QString& type)
{
    // Example: rules "A\n//\nN\nC\nT\nB" gives p=1, a=6, b=8, c=10. type gains " // T", and rules
    // becomes "A\n//\n" followed by "B".
    const qsizetype p = rules.indexOf(QStringLiteral("\n//\n"));
    if (p < 0)
        return;
    const qsizetype a = rules.indexOf(QLatin1Char('\n'), p + 4);
    const qsizetype b = a < 0 ? -1 : rules.indexOf(QLatin1Char('\n'), a + 1);
    const qsizetype c = b < 0 ? -1 : rules.indexOf(QLatin1Char('\n'), b + 1);
    if (c < 0)
        return;
    type += QStringLiteral(" // ") + rules.mid(b + 1, c - b - 1);
    rules = rules.left(p + 4) + rules.mid(c + 1);
}

DetailsPageData ReadDetailsDocument(const CXmlNode* pRoot, const QString& cardId, bool bVariations,
                                    const QStringList& symbols, const QStringList& symbolNames)
{
    DetailsPageData data;
    CardDetails& v = data.details;

    // Each missing element returns at once with data.missing set; the fields read before it stay
    // filled.
    const CXmlNode* container = Find(pRoot, "div", "class", "contentcontainer");
    if (!container)
    {
        data.missing = QStringLiteral("'contentcontainer' div not found for card ");
        return data;
    }
    const CXmlNode* title = Find(container, "div", "class", "contentTitle");
    if (!title)
    {
        data.missing = QStringLiteral("'contentTitle' div not found for card ");
        return data;
    }
    if (!title->HasChild("span"))
    {
        data.missing = QStringLiteral("'span' tag not found for card ");
        return data;
    }
    v.printedName = NormalizeCardText(title->GetChild("span")->m_text);

    // If no cardDetails table is found directly, the page is searched for the face matching
    // cardId. bTwoFaced records which path found the table.
    const CXmlNode* details = Find(container, "table", "class", "cardDetails");
    if (!details)
    {
        details = FindFace(container, cardId);
        data.bTwoFaced = details != nullptr;
    }
    if (!details)
    {
        data.missing = QStringLiteral("'cardDetails' table not found for card ");
        return data;
    }

    // The variations are read before the right column, so bVariationsRead can be true even when
    // the method later fails on rightCol.
    if (bVariations)
    {
        const CXmlNode* left = Find(details, "td", "class", "leftCol");
        if (!left)
        {
            data.missing = QStringLiteral("'leftCol' td not found for card ");
            return data;
        }
        const CXmlNode* variations = Find(left, "div", "class", "variations");
        if (!variations)
        {
            data.missing = QStringLiteral("'variations' div not found for card ");
            return data;
        }
        if (variations->HasChild("div"))
        {
            // The printing ids are taken from the anchors' id attributes, not from their hrefs.
            CPrintingList printings(data.variations);
            const CXmlNode* div = variations->GetChild("div");
            const int count = div->GetChildCount();
            for (int i = 0; i < count; ++i)
            {
                const CXmlNode* a = div->GetChild(i);
                if (a->m_name == "a")
                    printings.Append(QString::fromUtf8(a->GetAttribute("id")));
            }
        }
        data.bVariationsRead = true;
    }

    const CXmlNode* right = Find(details, "td", "class", "rightCol");
    if (!right)
    {
        data.missing = QStringLiteral("'rightCol' td not found for card ");
        return data;
    }
    // On a two-faced face the rows div is the right column's first child; on a single-faced page
    // it is the second.
    const int rowsAt = data.bTwoFaced ? 0 : 1;
    if (right->GetChildCount() <= rowsAt || right->GetChild(rowsAt)->m_name != "div")
    {
        data.missing = QStringLiteral("'div' tag not found for card ");
        return data;
    }
    const CXmlNode* rows = right->GetChild(rowsAt);
    const int count = rows->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        const CXmlNode* row = rows->GetChild(i);
        if (row->m_name != "div" || !HasTwoCells(row, "div"))
            continue;
        // Labels must match exactly after normalising. Unknown labels are ignored, and a label
        // that repeats overwrites the earlier value.
        const QString label = NormalizeCardText(row->GetChild(0)->m_text);
        const CXmlNode* cell = row->GetChild(1);
        if (label == QLatin1String("Types:"))
        {
            v.printedType = NormalizeCardText(cell->m_text);
        }
        else if (label == QLatin1String("Card Text:"))
        {
            // GetNodeText keeps symbol images as text and div breaks as line ends, which
            // FoldSplitText needs in order to find the split separator.
            v.printedRules = NormalizeCardText(GetNodeText(symbols, symbolNames, cell));
            FoldSplitText(v.printedRules, v.printedType);
        }
        else if (label == QLatin1String("Flavor Text:"))
        {
            v.flavor = NormalizeCardText(GetNodeText(symbols, symbolNames, cell));
        }
        else if (label == QLatin1String("Watermark:"))
        {
            v.watermark = NormalizeCardText(GetNodeText(symbols, symbolNames, cell));
        }
        else if (label == QLatin1String("Card #:"))
        {
            v.cardNum = NormalizeCardText(cell->m_text);
        }
        else if (label == QLatin1String("Artist:"))
        {
            // The artist is taken only from a link in the cell; plain text there leaves it empty.
            if (cell->HasChild("a"))
                v.artist = NormalizeCardText(cell->GetChild("a")->m_text);
        }
    }

    v.rulings = Rulings(details, symbols, symbolNames);
    return data;
}

bool ReadDetailsPage(CDownloadJob* pJob, const QString& cardId, const QStringList* printings, bool bPrintings)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    // The variations are read only when no printings were handed over.
    const bool bVariations = bPrintings && !printings;
    // data and variants are filled by the read callback and used by apply and by the loop at the
    // end, so they must outlive the step.
    DetailsPageData data;
    QStringList variants;
    PageStep step;
    step.pCardId = &cardId;
    step.status = QStringLiteral(" Details Page");
    // The page is requested with printed=true and the card id form-encoded.
    step.url = TessarilBaseUrl() + QStringLiteral("/Pages/Card/Details.aspx?printed=true&multiverseid=") +
               UrlEncodeForm(cardId);
    step.read = [&](const CXmlNode* pRoot)
    {
        data = ReadDetailsDocument(pRoot, cardId, bVariations, pJob->m_symbols, pJob->m_symbolNames);
        if (bVariations && data.bVariationsRead)
        {
            // The variants take their rows even when the page lacks an element read after them.
            // A split card is never varied.
            if (!step.name.contains(QStringLiteral(" // ")))
                variants = data.variations;
            // With no variations listed (or for a split card), the card stands alone; it is then a
            // single entry and nothing is placed.
            if (variants.isEmpty())
                variants.append(cardId);
            // ChangeCards runs PlaceVariants on the UI thread and returns when it is done, so the
            // rows exist before apply stores into them.
            if (variants.size() >= 2)
                pDlg->ChangeCards([&](CCardList& list) { PlaceVariants(list, cardId, variants); });
            // From here printings points at the local variants, so apply and the loop below handle
            // the variations as passed printings.
            printings = &variants;
        }
        return data.missing;
    };
    step.apply = [&](CCardList& list)
    { StoreDetails(list, cardId, bPrintings ? printings : nullptr, data.details); };
    if (!RunPageStep(pJob, step))
        return false;

    // Each other printing's page is read with no list and bPrintings false, so it stores its own
    // flavor, number and artist and recurses no further. The first failure stops the remaining
    // reads.
    if (bPrintings && printings)
        for (const QString& id : *printings)
            if (!SameCardId(id, cardId) && !ReadDetailsPage(pJob, id, nullptr, false))
                return false;
    return true;
}
