/*
 * Downloads set and mana symbol GIFs for each selected size into per-size subfolders of the job's
 * folder. Each task passes a per-item lambda to DownloadSymbols. DownloadSymbols first makes the
 * size folders, then walks the items and checks the HTTP client's cancel flag before each one. The
 * item functions skip files already on disk, set the status text, stop with a message on names
 * holding a separator, and fetch through DownloadSymbolFile. A false from any step ends the whole
 * task.
 */
#include "images/SymbolDownload.h"

#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "images/ImageFile.h"
#include "images/ImageOptions.h"
#include "images/ImagePaths.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <memory>

namespace
{
struct SymbolSize
{
    // bit is tested against the job's m_nSymbolSize mask. folder names the subfolder, and word
    // goes into the query and the status text.
    int bit;
    const char* folder;
    const char* word;
};
constexpr SymbolSize kSymbolSizes[] = {{SYMBOLSIZE_SMALL, "Small", "small"},
                                       {SYMBOLSIZE_MEDIUM, "Medium", "medium"},
                                       {SYMBOLSIZE_LARGE, "Large", "large"}};

struct Rarity
{
    const char* word;
    const char* letter;
};
// word goes into the file name and the status text. letter goes into the query's rarity parameter.
constexpr Rarity kRarities[] = {{"Common", "C"}, {"Uncommon", "U"}, {"Rare", "R"}, {"Mythic", "M"}};

QString StatusSizeWord(const QString& size)
{
    // Capitalises the first letter, for example "small" becomes "Small". An empty string stays
    // empty.
    return size.left(1).toUpper() + size.mid(1);
}

// A name that still holds a separator would write into another folder; on Windows the open fails.
bool HoldsSeparator(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

// Fetches one symbol into path; any status but 200 fails without a message of its own. An empty answer
// writes nothing, so a later run asks again.
bool DownloadSymbolFile(CDownloadJob* pJob, const QString& query, const QString& path)
{
    std::unique_ptr<QByteArray> bytes;
    // bytes is read only after a 200 answer.
    if (DownloadBytes(TessarilBaseUrl() + query, pJob, bytes, TessarilDomain()) != 200)
        return false;
    if (bytes->isEmpty())
        return true;
    return WriteImageBytes(path, bytes->constData(), size_t(bytes->size()));
}

// The loop both tasks share over n items, each in every size.
template <typename ItemProc> bool DownloadSymbols(CDownloadJob* pJob, qsizetype n, ItemProc downloadItem)
{
    IDownloadView* pDlg = pJob->m_pDlg;
    pDlg->SetTotalProgress(0, int(n));
    std::vector<SymbolSizeTarget> targets;
    // The folders are made once, before any item. A folder that cannot be made ends the task
    // before any request is sent.
    if (!GetSymbolSizeTargets(pJob, targets))
        return false;
    CHttpClient* client = GetHttpClient();
    for (qsizetype i = 0; i < n; ++i)
    {
        // Items already on disk take no request, so the flag is looked at (and the cancel said) here as well.
        if (client->m_bCancel.load())
        {
            ShowDownloadCanceled();
            return false;
        }
        // Progress counts finished items: i before item i is fetched, and n after the last item.
        pDlg->SetTotalProgress(int(i), -1);
        for (const SymbolSizeTarget& target : targets)
            if (!downloadItem(i, target))
                return false;
    }
    pDlg->SetTotalProgress(int(n), -1);
    return true;
}
} // namespace

bool GetSymbolSizeTargets(CDownloadJob* pJob, std::vector<SymbolSizeTarget>& targets)
{
    for (const SymbolSize& size : kSymbolSizes)
    {
        // Sizes missing from the mask are skipped. With none selected, targets stays empty and no
        // item makes a request.
        if (!(pJob->m_nSymbolSize & size.bit))
            continue;
        const QString path = pJob->m_strFolder + QLatin1Char('/') + QString::fromLatin1(size.folder);
        if (!EnsureFolder(path))
            return false;
        // The folder ends with '/', so callers append the file name directly.
        targets.push_back({QString::fromLatin1(size.word), path + QLatin1Char('/')});
    }
    return true;
}

bool DownloadSetSymbol(CDownloadJob* pJob, const QString& folder, const QString& setName,
                       const QString& setCode, const QString& size)
{
    QString fileName = setName;
    // Only quotes and colons are removed. Separators are left in place for HoldsSeparator to
    // catch.
    fileName.remove(QLatin1Char('"'));
    fileName.remove(QLatin1Char(':'));
    const bool badName = HoldsSeparator(fileName);
    for (const Rarity& rarity : kRarities)
    {
        const QString word = QString::fromLatin1(rarity.word);
        const QString path = folder + fileName + QLatin1Char('_') + word + QStringLiteral(".gif");
        // A bad name skips the existence check, so it always reaches the message. For a set named
        // "A/B", the message shows the Common path and the task stops.
        if (!badName && ImagePathExists(path))
            continue;
        pJob->m_pDlg->SetStatusText(setName + QLatin1Char(' ') + StatusSizeWord(size) + QLatin1Char(' ') +
                                    word + QStringLiteral(" Set Symbol"));
        if (badName)
        {
            platform::MessageBox(QStringLiteral("Unable to save file: ") + path, MB_OK);
            return false;
        }
        const QString query = QStringLiteral("/Handlers/Image.ashx?type=symbol&set=") + setCode +
                              QStringLiteral("&size=") + size + QStringLiteral("&rarity=") +
                              QString::fromLatin1(rarity.letter);
        if (!DownloadSymbolFile(pJob, query, path))
            return false;
    }
    return true;
}

bool DownloadManaSymbol(CDownloadJob* pJob, const QString& folder, const QString& fileName,
                        const QString& imageName, const QString& size)
{
    const QString path = folder + fileName + QStringLiteral(".gif");
    const bool badName = HoldsSeparator(fileName);
    if (!badName && ImagePathExists(path))
        return true;
    pJob->m_pDlg->SetStatusText(StatusSizeWord(size) + QLatin1Char(' ') + fileName +
                                QStringLiteral(" Mana Symbol"));
    if (badName)
    {
        platform::MessageBox(QStringLiteral("Unable to save file: ") + path, MB_OK);
        return false;
    }
    return DownloadSymbolFile(pJob,
                              QStringLiteral("/Handlers/Image.ashx?size=") + size + QStringLiteral("&name=") +
                                  imageName + QStringLiteral("&type=symbol"),
                              path);
}

bool DownloadSetSymbols(CDownloadJob* pJob)
{
    return DownloadSymbols(pJob, pJob->m_setNames.size(),
                           [pJob](qsizetype i, const SymbolSizeTarget& target)
                           {
                               // n is the size of m_setNames, so indexing it is in range. value(i)
                               // yields a default QString if m_setCodes is shorter.
                               return DownloadSetSymbol(pJob, target.m_folder, pJob->m_setNames[i],
                                                        pJob->m_setCodes.value(i), target.m_size);
                           });
}

bool DownloadManaSymbols(CDownloadJob* pJob)
{
    return DownloadSymbols(pJob, pJob->m_symbols.size(),
                           [pJob](qsizetype i, const SymbolSizeTarget& target)
                           {
                               // n is the size of m_symbols, so indexing it is in range.
                               // m_symbolNames is read through value(i), which tolerates a shorter
                               // list.
                               return DownloadManaSymbol(pJob, target.m_folder, pJob->m_symbolNames.value(i),
                                                         pJob->m_symbols[i], target.m_size);
                           });
}
