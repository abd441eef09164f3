// Reads arbitrary text as a site page the way the Card Database task does: italics repair, parsing, the
// text-spoiler table into a card list, then the compact table's printings around the listed cards, a
// language table's printings in place of the first card, and a details page with its variations.
#include "cards/CardListCtrl.h"
#include "download/CompactSpoiler.h"
#include "download/DetailsPage.h"
#include "download/ItalicsRepair.h"
#include "download/LanguagePage.h"
#include "download/PrintingRows.h"
#include "download/TextSpoiler.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

CCardList* s_list = nullptr;
CCardListCtrl* s_grid = nullptr; // the grid the list's changes reach
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The font library keeps what it loads for the widgets until exit; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Pages as large as real ones (at least 256 KB) with a time-out per page, so that a path slower than
// linear fails the run instead of passing on small inputs. Options given on the command line come later
// and win.
void AddDefaultOptions(int* argc, char*** argv)
{
    static char maxLen[] = "-max_len=262144";
    static char timeout[] = "-timeout=10";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), {maxLen, timeout});
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    AddDefaultOptions(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    s_list = new CCardList;
    s_grid = new CCardListCtrl(*s_list);
    // Qt loads fonts and other caches on first use and keeps them: load them before the inputs run, so
    // that the leak check of each input sees only what that input left.
    const std::string warmUp =
        "<?xml version=\"1.0\"?><html><div class=\"textspoiler\"><table><tr><td>Name:</td><td>"
        "<a href=\"?multiverseid=1\">A (B)</a></td></tr><tr><td>Set/Rarity:</td><td>Hollow Isles "
        "Rare</td></tr>"
        "</table></div><table class=\"compact\"><tr/><tr><td><a href=\"?multiverseid=1\">A</a></td><td/><td/>"
        "<td/><td/><td><div><a href=\"?multiverseid=1\"><img src=\"?set=HI\"/></a><a "
        "href=\"?multiverseid=2\">"
        "<img src=\"?set=HI\"/></a></div></td></tr></table></html>";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(warmUp.data()), warmUp.size());
    s_grid->FlushPendingRows();
    QApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    RepairItalics(text);
    CXmlDocument doc;
    if (doc.Parse(text.c_str()) != 0)
        return 0;

    CCardList& list = *s_list;
    list.ClearCards();
    const QString setName = QStringLiteral("Hollow Isles");
    if (const CXmlNode* div =
            FindXmlElement(static_cast<const CXmlNode*>(&doc), "div", "class", "textspoiler"))
    {
        if (div->HasChild("table"))
        {
            QStringList ids;
            AddSpoilerCards(list, ReadSpoilerTable(div->GetChild("table"), setName), ids);
            for (const QString& id : ids)
                Check(list.FindCardRow(id) >= 0);
        }
    }
    if (const CXmlNode* table =
            FindXmlElement(static_cast<const CXmlNode*>(&doc), "table", "class", "compact"))
    {
        for (const CompactRow& row : ReadCompactTable(table, QStringLiteral("HI")))
        {
            const int before = list.GetItemCount();
            ApplyCompactRow(list, row);
            Check(list.GetItemCount() >= before);
            Check(list.GetItemCount() <= before + int(row.printings.size()));
        }
    }
    const QString first = list.GetItemCount() > 0 ? list.GetCard(0)->m_fields[FIELD_ID] : QStringLiteral("1");
    if (const CXmlNode* table =
            FindXmlElement(static_cast<const CXmlNode*>(&doc), "table", "class", "cardList"))
    {
        QStringList printings;
        CPrintingList once(printings);
        for (const LanguageEntry& entry : ReadLanguageTable(table, QStringLiteral("German"), true))
            if (entry.page < 0 && !SameCardId(entry.id, first))
                once.Append(entry.id);
        const int before = list.GetItemCount();
        const bool listed = list.FindCardRow(first) >= 0;
        ApplyTranslations(list, first, printings, QStringLiteral("German"));
        Check(list.GetItemCount() <= before + int(printings.size()));
        // The card's row is replaced only by printings of its own.
        if (listed && !printings.isEmpty())
            Check(list.FindCardRow(first) < 0 && list.FindCardRow(printings[0]) >= 0);
    }
    const DetailsPageData details = ReadDetailsDocument(&doc, first, true, {}, {});
    if (details.bVariationsRead && details.variations.size() >= 2)
    {
        const int before = list.GetItemCount();
        PlaceVariants(list, first, details.variations);
        Check(list.GetItemCount() <= before + int(details.variations.size()));
    }
    // Every row is still the one its id finds: no id is listed twice.
    for (int i = 0; i < list.GetItemCount(); ++i)
        Check(list.FindCardRow(list.GetCard(i)->m_fields[FIELD_ID]) == i);
    return 0;
}
