// The set list and the symbol list: the CSV splitter, the two parsers, the built-in lists and the two
// edit commands.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "app/Settings.h"
#include "app/TextEditDlg.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

namespace
{
QString LoadListResource(const QString& path)
{
    InitAppResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

const QString& GetBuiltInSetList()
{
    static const QString s_list = LoadListResource(QStringLiteral(":/builtin-setlist.csv"));
    return s_list;
}

const QString& GetBuiltInSymbolList()
{
    static const QString s_list = LoadListResource(QStringLiteral(":/builtin-symbollist.csv"));
    return s_list;
}

void CMainDlg::SplitCsv(const QString& text, std::vector<QStringList>& rows, QChar delimiter)
{
    const qsizetype len = text.size();
    qsizetype pos = 0;
    QStringList row;
    qsizetype delim = -2, crlf = -2, lf = -2; // next matches at or after the field; -2: not searched yet
    while (pos < len)
    {
        // Quoted stretches at the start of the field, delimiters and line breaks inside them included.
        // Stretches that follow each other ("" inside quotes) are joined by one quote, in one pass.
        QString field;
        qsizetype i = pos;
        while (i < len && text[i] == u'"')
        {
            if (i + 1 >= len)
                return; // a quote at the very end: the line is lost
            const qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0)
                return; // never closed: the line is lost
            if (i > pos)
                field += u'"';
            field += QStringView(text).sliced(i + 1, close - i - 1);
            i = close + 1;
        }

        // The field ends at the first delimiter or line break; the end of the text counts as an LF. A
        // search that found nothing (-1) stays valid to the end, so long texts are not scanned again.
        if (delim != -1 && delim < i)
            delim = text.indexOf(delimiter, i);
        if (crlf != -1 && crlf < i)
            crlf = text.indexOf(QStringLiteral("\r\n"), i);
        if (lf != -1 && lf < i)
            lf = text.indexOf(u'\n', i);
        qsizetype breakPos = len;
        qsizetype breakLen = 1;
        if (crlf >= 0 && crlf + 1 == lf)
        {
            breakPos = crlf;
            breakLen = 2;
        }
        else if (lf >= 0)
            breakPos = lf;
        const bool bDelimiter = delim >= 0 && delim < breakPos;
        const qsizetype end = bDelimiter ? delim : breakPos;

        field += QStringView(text).sliced(i, end - i);
        row.append(field);

        if (bDelimiter)
            pos = delim + 1;
        else
        {
            rows.push_back(row);
            row.clear();
            pos = breakPos + breakLen;
        }
    }
    if (!row.isEmpty())
        rows.push_back(row);
}

void CMainDlg::ParseSetList(int nIndex)
{
    std::vector<QStringList> rows;
    SplitCsv(m_strSetList, rows, u',');

    m_setCategories.clear();
    m_setCodes.clear();
    m_comboSets.clear();
    m_setAltCodes.clear();
    m_setAltNames.clear();

    QStringList names;
    for (const QStringList& row : rows)
    {
        if (row.size() < 3)
            continue;
        m_setCategories.append(row[0]);
        m_setCodes.append(row[1]);
        names.append(row[2]);
        m_setAltCodes.append(row.size() >= 4 && !row[3].isEmpty() ? row[3] : row[1]);
        m_setAltNames.append(row.size() >= 5 && !row[4].isEmpty() ? row[4] : row[2]);
    }
    m_comboSets.addItems(names);

    if (nIndex < 0 || nIndex >= m_comboSets.count())
        nIndex = m_comboSets.count() - 1;
    m_comboSets.setCurrentIndex(nIndex);
}

void CMainDlg::ParseSymbolList()
{
    std::vector<QStringList> rows;
    SplitCsv(m_strSymbolList, rows, u',');

    m_symbols.clear();
    m_symbolNames.clear();
    for (const QStringList& row : rows)
    {
        if (row.isEmpty())
            continue;
        m_symbols.append(row[0]);
        m_symbolNames.append(row.size() >= 2 && !row[1].isEmpty() ? row[1] : row[0]);
    }
}

void CMainDlg::OnEditSetList()
{
    const QString& builtIn = GetBuiltInSetList();
    QString regular;
    for (const QString& line : SplitString(builtIn, QStringLiteral("\n")))
    {
        if (StrLeft(line, 12) != QLatin1String("Special Sets"))
            regular += line + u'\n';
    }
    const QStringList presetTexts{builtIn, regular};
    const QStringList presetNames{QStringLiteral("All sets, including special sets"),
                                  QStringLiteral("All regular sets (Core + expansion sets)")};

    CTextEditDlg dlg(QStringLiteral("Edit Set List"), m_strSetList, &presetTexts, &presetNames, false,
                     nullptr);
    if (dlg.DoModal() != IDOK)
        return;
    m_strSetList = dlg.m_strText;
    ParseSetList(-1);
}

void CMainDlg::OnEditSymbolList()
{
    const QStringList presetTexts{GetBuiltInSymbolList()};
    CTextEditDlg dlg(QStringLiteral("Edit Symbol List"), m_strSymbolList, &presetTexts, nullptr, false,
                     nullptr);
    if (dlg.DoModal() != IDOK)
        return;
    m_strSymbolList = dlg.m_strText;
    ParseSymbolList();
}
