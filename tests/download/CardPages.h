#pragma once
// Hand-made pages for the language and details tests: a text spoiler, language tables and details pages
// built from a few parts, and a view that keeps every status text and total-bar step it was given.
#include "DownloadFixture.h"
#include "common/RecordingView.h"
#include "common/WorkerFixture.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cardpages
{
inline std::string Head()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html><body>";
}
inline std::string Tail()
{
    return "</body></html>";
}

// A text spoiler of cards given as (id, name).
inline std::string SpoilerPage(const std::vector<std::pair<std::string, std::string>>& cards)
{
    std::string rows;
    for (const auto& [id, name] : cards)
        rows += "<tr><td>Name:</td><td><a href=\"/Pages/Card/Details.aspx?multiverseid=" + id + "\">" + name +
                "</a></td></tr><tr><td>Cost:</td><td>1W</td></tr><tr><td>Type:</td><td>Creature</td></tr>"
                "<tr><td>Rules Text:</td><td>Rules of " +
                name + "</td></tr><tr><td>Set/Rarity:</td><td>Hollow Isles Rare</td></tr>";
    return Head() + "<div class=\"textspoiler\"><table>" + rows + "</table></div>" + Tail();
}

// --- Language pages ---
inline std::string LangRow(const std::string& id, const std::string& language)
{
    return "<tr><td><a href=\"Details.aspx?multiverseid=" + id + "\">Name</a></td><td>\r\n  " + language +
           "\r\n</td><td>x</td></tr>";
}
inline std::string PageLink(int page, const std::string& cardId, const std::string& text)
{
    return "<a href=\"/Pages/Card/Languages.aspx?page=" + std::to_string(page) +
           "&amp;multiverseid=" + cardId + "\">" + text + "</a> ";
}
inline std::string PagingRow(const std::string& links)
{
    return "<tr><td colspan=\"3\"><div class=\"pagingControls\">" + links + "</div></td></tr>";
}
// The heading row first, as the site writes it.
inline std::string LanguagePage(const std::string& rows)
{
    return Head() + "<table class=\"cardList\"><tr><td>Name</td><td>Language</td><td>Native</td></tr>" +
           rows + "</table>" + Tail();
}

// --- Details pages ---
inline std::string Label(const std::string& label, const std::string& value)
{
    return "<div class=\"row\"><div class=\"label\">\r\n  " + label + "</div><div class=\"value\">" + value +
           "</div></div>\r\n";
}
inline std::string Variations(const std::vector<std::string>& ids)
{
    std::string links;
    for (const std::string& id : ids)
        links += "<a href=\"Details.aspx?multiverseid=" + id + "\" id=\"" + id + "\">v</a>";
    return "<div class=\"variations\"><div>" + links + "</div></div>";
}
inline std::string RulingsRow(const std::string& idForm,
                              const std::vector<std::pair<std::string, std::string>>& r)
{
    std::string rows;
    for (const auto& [date, text] : r)
        rows += "<tr><td>" + date + "</td><td>" + text + "</td></tr>";
    return "<tr id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_" + idForm +
           "\"><td><div class=\"postContainer\"><table>" + rows + "</table></div></td></tr>";
}
// A one-faced page: title, the left column with its variations, the label rows, then the rulings row.
inline std::string DetailsPage(const std::string& title, const std::string& variations,
                               const std::string& labels, const std::string& rulings = "")
{
    return Head() + "<div class=\"contentcontainer\"><div class=\"contentTitle\"><span>" + title +
           "</span></div><table class=\"cardDetails\"><tr><td class=\"leftCol\"><img src=\"x\"/>" +
           variations + "</td><td class=\"rightCol\"><div>Card Details</div><div>" + labels +
           "</div></td></tr>" + rulings + "</table></div>" + Tail();
}
// Row ids with their alt-art and language, "id:alt:lang" each.
inline QStringList RowTexts(const CCardList& list)
{
    QStringList rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
    {
        const CCardInfo* c = list.GetCard(i);
        rows << c->m_fields[FIELD_ID] + ":" + c->m_fields[FIELD_ALTART] + ":" + c->m_fields[FIELD_LANG];
    }
    return rows;
}
constexpr int kGerman = 4;

// Runs Card Database jobs for the one set "Hollow Isles" against hand-made pages.
class PageJobTest : public WorkerFixture<RecordingView>
{
protected:
    CDownloadJob* Job(int language, bool extraInfo)
    {
        SetListFile sets;
        sets.categories = QStringList{"Expansions"};
        sets.codes = QStringList{"HI"};
        sets.names = QStringList{"Hollow Isles"};
        CDownloadJob* job = dltest::MakeJob(m_dlg.get(), sets, 0, false);
        job->m_nLanguage = language;
        job->m_bExtraInfo = extraInfo;
        return job;
    }
    int Requested(const std::string& part) const
    {
        int n = 0;
        for (const std::string& t : m_site.Targets())
            n += t.find(part) != std::string::npos;
        return n;
    }

    dltest::FixtureSite m_site;
    dltest::ProxyScope m_proxy{m_site.ProxyUrl()};
};
} // namespace cardpages
