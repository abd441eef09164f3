/*
 * Walks every row of the card list on the worker thread and hands each card to DownloadCardImage
 * with the folders the options ask for. CCardImagesTask makes the per-format roots once, then
 * rebuilds the category, set and language levels only when a row's set or language differs from
 * the row before, which also clears a skip chosen for the earlier set. Rows are copied from the UI
 * thread's list in runs of 64. A placeholder or missing picture asks whether to skip the rest of
 * the set or cancel everything, and each Crop handed back becomes the card's grid thumbnail.
 */
#include "images/CardImages.h"

#include "cards/CardInfo.h"
#include "cards/CardList.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "images/CardImage.h"
#include "images/CardThumbnail.h"
#include "images/ImageOptions.h"
#include "images/ImagePaths.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/StringUtils.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace
{
// Index f pairs with bit 1 << f of the image format: 0 Originals (0x1), 1 Fulls (0x2), 2 Crops
// (0x4); m_roots and m_folders use the same index.
constexpr int FORMAT_COUNT = 3;
const char* const kFormatFolders[FORMAT_COUNT] = {"Originals", "Fulls", "Crops"};

// A folder name of dots (and spaces) only would climb out of, or stay in, the folder above: such a name
// adds no level, as an empty one does.
QString FolderLevel(QString name)
{
    // Sanitizing first means the dot check sees the name as it would be written, so ".." or ". ."
    // gives an empty level.
    SanitizeFileName(name);
    for (QChar c : name)
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return name;
    return QString();
}

// Any result other than CARDIMAGE_PLACEHOLDER gets the not-on-the-server text; Run calls this only
// for PLACEHOLDER and MISSING.
QString Prompt(int result, const QString& label)
{
    if (result == CARDIMAGE_PLACEHOLDER)
        return QStringLiteral("A card image was downloaded successfully for ") + label +
               QStringLiteral(
                   "\nbut it appears to be the 'back of a card' image, which means there is not an "
                   "image available for this card in this language.\n\nWould you like to skip "
                   "the rest of this set and continue downloading images with next set?\nPick "
                   "Cancel to cancel all remaining downloads.");
    return QStringLiteral("The card image for ") + label +
           QStringLiteral(" does not exist on the server.\n\nWould you like to skip the rest of this set and "
                          "continue downloading images with next set?\nPick Cancel to cancel all remaining "
                          "downloads.");
}

// An unknown or empty language falls back to index 0, so the name and code tables are always
// indexed in range.
int LanguageIndex(const QString& lang)
{
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (lang == QString::fromWCharArray(g_LanguageNames[i]))
            return i;
    return 0;
}

class CCardImagesTask
{
public:
    explicit CCardImagesTask(CDownloadJob* pJob) : m_pJob(pJob)
    {
        // The first line of each set name, found once instead of once per set change.
        const QStringList& names = pJob->m_setNames;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!m_setLine.contains(names[i]))
                m_setLine.insert(names[i], int(i));
    }

    bool Run();

private:
    bool MakeRoots();
    bool RebuildFolders(const CCardInfo& card);
    bool AddLevel(const QString& name);
    // A line of -1 (a set not in the job's list) or past the column's end gives an empty string,
    // which adds no folder level.
    static QString Column(const QStringList& list, int line)
    {
        return line >= 0 && line < list.size() ? list[line] : QString();
    }

    CDownloadJob* m_pJob;
    QHash<QString, int> m_setLine;
    // The format roots, fixed for the whole run.
    QString m_roots[FORMAT_COUNT];
    // The roots plus the current card's category, set and language levels, reset from m_roots on
    // each rebuild.
    QString m_folders[FORMAT_COUNT];
};

// Paths are made for all three formats so the indexes stay aligned, but only selected formats get
// their folders created; with no format chosen nothing is created.
bool CCardImagesTask::MakeRoots()
{
    for (int f = 0; f < FORMAT_COUNT; ++f)
    {
        m_roots[f] = m_pJob->m_strFolder;
        if (m_pJob->m_nSubfolder & SUBFOLDER_FORMAT)
            m_roots[f] += QLatin1Char('/') + QString::fromLatin1(kFormatFolders[f]);
    }
    for (int f = 0; f < FORMAT_COUNT; ++f)
        if ((m_pJob->m_nImageFormat & (1 << f)) && !EnsureFolder(m_roots[f]))
            return false;
    return true;
}

// Every path gets the level, selected or not; an empty name adds nothing and succeeds.
bool CCardImagesTask::AddLevel(const QString& name)
{
    if (name.isEmpty())
        return true;
    for (int f = 0; f < FORMAT_COUNT; ++f)
    {
        m_folders[f] += QLatin1Char('/') + name;
        if ((m_pJob->m_nImageFormat & (1 << f)) && !EnsureFolder(m_folders[f]))
            return false;
    }
    return true;
}

bool CCardImagesTask::RebuildFolders(const CCardInfo& card)
{
    const int subfolder = m_pJob->m_nSubfolder;
    const QString set = card.m_fields[FIELD_SET];
    // -1 when the card's set name is not among the job's set names.
    const int line = m_setLine.value(set, -1);
    for (int f = 0; f < FORMAT_COUNT; ++f)
        m_folders[f] = m_roots[f];

    if ((subfolder & SUBFOLDER_CATEGORY) && !AddLevel(FolderLevel(Column(m_pJob->m_setCategories, line))))
        return false;

    QString setFolder;
    switch (subfolder & SUBFOLDER_SET_MASK)
    {
    case SUBFOLDER_SET_CODE:
        // For a listed set this is its alternate-code column, which may be empty and then adds no
        // level; an unlisted set uses the card's set name.
        setFolder = line >= 0 ? Column(m_pJob->m_setAltCodes, line) : set;
        break;
    case SUBFOLDER_SET_ALTNAME:
        setFolder = line >= 0 ? Column(m_pJob->m_setAltNames, line) : set;
        break;
    case SUBFOLDER_SET_NONE:
        break;
    // SUBFOLDER_SET_NAME and any other value use the card's set name.
    default:
        setFolder = set;
        break;
    }
    if (!AddLevel(FolderLevel(setFolder)))
        return false;

    const int lang = LanguageIndex(card.m_fields[FIELD_LANG]);
    switch (subfolder & SUBFOLDER_LANGUAGE_MASK)
    {
    case SUBFOLDER_LANGUAGE_NAME:
        return AddLevel(QString::fromWCharArray(g_LanguageNames[lang]));
    case SUBFOLDER_LANGUAGE_CODE3:
        return AddLevel(QString::fromWCharArray(g_LanguageCodes3[lang]));
    case SUBFOLDER_LANGUAGE_CODE2:
        return AddLevel(QString::fromWCharArray(g_LanguageCodes2[lang]));
    default:
        return true;
    }
}

// False on a cancel, a folder that cannot be made, a failed card or a Cancel answer; true after
// the last row or when the list has become shorter.
bool CCardImagesTask::Run()
{
    IDownloadView* pDlg = m_pJob->m_pDlg;
    CHttpClient* client = GetHttpClient();

    // The list belongs to the UI thread: the rows are copied there, a run at a time.
    constexpr int kRowsPerCopy = 64;
    std::vector<CCardInfo> rows;
    int firstCopied = 0;
    int n = 0;
    // The count is read once; a list that shrinks later ends the loop through an empty copy.
    pDlg->ReadCards([&](const CCardList& list) { n = list.GetItemCount(); });
    pDlg->SetTotalProgress(0, n);
    if (!MakeRoots())
        return false;

    QString keptSet, keptLang;
    bool built = false; // the first row always builds its folders, even with an empty set and language
    bool skip = false;
    for (int i = 0; i < n; ++i)
    {
        // A resumed run reads finished files without any download: the flag must be seen here too, and
        // said as a cancel during a download says it.
        if (client->m_bCancel.load())
        {
            ShowDownloadCanceled();
            return false;
        }
        pDlg->SetTotalProgress(i, -1);
        // Example: with rows 0 to 63 copied and firstCopied 0, i = 64 gives 64 - 0 >= 64, so rows
        // 64 to 127 are copied and firstCopied becomes 64.
        if (i - firstCopied >= int(rows.size()))
        {
            firstCopied = i;
            rows.clear();
            pDlg->ReadCards(
                [&](const CCardList& list)
                {
                    const int end = std::min(list.GetItemCount(), i + kRowsPerCopy);
                    for (int row = i; row < end; ++row)
                        rows.push_back(*list.GetCard(row));
                });
            if (rows.empty())
                break; // the list has become shorter
        }
        // Each copied row is read once, so it is moved out rather than copied again.
        const CCardInfo card = std::move(rows[size_t(i - firstCopied)]);

        // A skip lasts only while set and language stay the same; the next change rebuilds the
        // folders and clears it.
        if (!built || card.m_fields[FIELD_SET] != keptSet || card.m_fields[FIELD_LANG] != keptLang)
        {
            if (!RebuildFolders(card))
                return false;
            built = true;
            keptSet = card.m_fields[FIELD_SET];
            keptLang = card.m_fields[FIELD_LANG];
            skip = false;
        }
        else if (skip)
            continue;

        const QString label = GetCardLabel(card);
        const QString sep = QStringLiteral("/");
        CBitmap crop;
        const int result =
            DownloadCardImage(m_pJob, card, label, m_folders[0] + sep, m_folders[1] + sep, m_folders[2] + sep,
                              GetCardFileBase(card, m_pJob->m_nFilename), crop);
        // Any failed card stops the whole run.
        if (result == CARDIMAGE_FAILED)
            return false;
        if (result == CARDIMAGE_PLACEHOLDER || result == CARDIMAGE_MISSING)
        {
            const int answer =
                platform::MessageBox(Prompt(result, label), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
            // Yes skips the rest of this set and language, No goes on with the next row, and
            // Cancel sets the shared cancel flag so later work sees it too.
            if (answer == IDYES)
                skip = true;
            else if (answer == IDCANCEL)
            {
                client->m_bCancel.store(true);
                return false;
            }
        }
        // The bitmap is released as soon as the thumbnail is made, so at most one Crop is held at
        // a time.
        if (crop)
        {
            const QImage thumbnail = MakeCardThumbnail(crop.get());
            crop.reset();
            if (!thumbnail.isNull())
                pDlg->SetCardThumbnail(card.m_fields[FIELD_ID], thumbnail);
        }
    }
    // Progress ends at n even when a shorter list ended the loop early.
    pDlg->SetTotalProgress(n, -1);
    return true;
}
} // namespace

// Example: name "Fire // Ice" with FILENAME_SPLIT_UNDERSCORE gives "Fire_Ice"; alt art "2" with
// FILENAME_ALTSUFFIX_PARENS and FILENAME_ALTSUFFIX_SPACE gives "Name (2)". Files named by id never
// get the suffix.
QString GetCardFileBase(const CCardInfo& card, int filenameBits)
{
    QString base;
    const int naming = filenameBits & FILENAME_NAME_MASK;
    if (naming == FILENAME_NAME_ID)
        base = card.m_fields[FIELD_ID];
    else if (naming == FILENAME_NAME_NAME || card.m_fields[FIELD_PRINTEDNAME].isEmpty())
        base = card.m_fields[FIELD_NAME];
    else
        base = card.m_fields[FIELD_PRINTEDNAME];

    const QString altArt = card.m_fields[FIELD_ALTART];
    if (naming != FILENAME_NAME_ID && !altArt.isEmpty())
    {
        if (filenameBits & FILENAME_ALTSUFFIX_SPACE)
            base += QLatin1Char(' ');
        switch (filenameBits & FILENAME_ALTSUFFIX_MASK)
        {
        case FILENAME_ALTSUFFIX_PARENS:
            base += QLatin1Char('(') + altArt + QLatin1Char(')');
            break;
        case FILENAME_ALTSUFFIX_BRACKETS:
            base += QLatin1Char('[') + altArt + QLatin1Char(']');
            break;
        default:
            base += altArt;
            break;
        }
    }
    base = ReplaceAll(base, u" // ", (filenameBits & FILENAME_SPLIT_UNDERSCORE) ? u"_" : u"");
    SanitizeFileName(base);
    return base;
}

// Example: set "ABC", empty printed name, name "Bolt", alt art "2" gives "ABC: Bolt (2)".
QString GetCardLabel(const CCardInfo& card)
{
    const QString printed = card.m_fields[FIELD_PRINTEDNAME];
    QString label = card.m_fields[FIELD_SET] + QStringLiteral(": ") +
                    (printed.isEmpty() ? card.m_fields[FIELD_NAME] : printed);
    if (!card.m_fields[FIELD_ALTART].isEmpty())
        label += QStringLiteral(" (") + card.m_fields[FIELD_ALTART] + QLatin1Char(')');
    return label;
}

bool DownloadCardImages(CDownloadJob* pJob)
{
    CCardImagesTask task(pJob);
    return task.Run();
}
