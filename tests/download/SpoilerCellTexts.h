#pragma once
// Every cell text of the simulator's text-spoiler pages, taken the way the set download takes them: the
// label cell, the value cell and the card link of each card row, as the UTF-8 text that goes to
// NormalizeCardText.
#include "TessarilSim.h"
#include "common/SetListFile.h"

#include "KestrelonConfig.h"
#include "download/ItalicsRepair.h"
#include "download/PageDownload.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include "util/HttpClient.h"

#include <cstdlib>
#include <string>
#include <vector>

struct SpoilerCellTexts
{
    std::vector<std::string> texts;
    int pagesRead = 0;
    int pagesFailed = 0;
};

inline SpoilerCellTexts CollectSpoilerCellTexts(const tsim::Server& server)
{
    SpoilerCellTexts out;
    // The program's own client, pointed at the simulator through the proxy setting as the program is.
    const char* oldProxy = std::getenv("http_proxy");
    const std::string savedProxy = oldProxy ? oldProxy : "";
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    GetHttpClient()->m_bCancel = false;
    for (const QString& set : ReadSetListFile().names)
    {
        const QString url = QStringLiteral("http://" KESTRELON_SITE_HOST
                                           "/Pages/Search/Default.aspx?output=spoiler&method=text&set=[\"") +
                            UrlEncodeForm(set) + QStringLiteral("\"]&special=true");
        int status = 0;
        // The site serves its pages only with the display-settings cookie.
        std::string page = GetHttpClient()->GetText(
            url, status, QString::fromWCharArray(g_DisplaySettingsCookie), nullptr, 5000);
        if (status != 200)
        {
            ++out.pagesFailed;
            continue;
        }
        RepairItalics(page);
        CXmlDocument doc;
        const CXmlNode* div = nullptr;
        if (doc.Parse(page.c_str()) != 0 || !(div = FindXmlElement(&doc, "div", "class", "textspoiler")) ||
            !div->HasChild("table"))
        {
            ++out.pagesFailed;
            continue;
        }
        ++out.pagesRead;
        const CXmlNode* table = div->GetChild("table");
        for (int i = 0; i < table->GetChildCount(); ++i)
        {
            const CXmlNode* row = table->GetChild(i);
            if (row->m_name != "tr" || row->GetChildCount() < 2 || row->GetChild(0)->m_name != "td" ||
                row->GetChild(1)->m_name != "td")
                continue;
            out.texts.push_back(row->GetChild(0)->m_text);
            out.texts.push_back(row->GetChild(1)->m_text);
            if (row->GetChild(1)->HasChild("a"))
                out.texts.push_back(row->GetChild(1)->GetChild("a")->m_text);
        }
    }
    if (oldProxy)
        setenv("http_proxy", savedProxy.c_str(), 1);
    else
        unsetenv("http_proxy");
    return out;
}
