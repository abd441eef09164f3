#pragma once
// The set list file as the tests and benchmarks read it: the built-in list unless another path is given.
#include <QFile>
#include <QStringList>

// Every column of each set; a missing alternate code or name takes the code or the name.
struct SetListFile
{
    QStringList categories, codes, names, altCodes, altNames;
};

// The fields of one line of the set list; a field that starts with a quote runs to its closing quote,
// with doubled quotes standing for one.
inline QStringList SplitCsvLine(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false, atStart = true;
    for (qsizetype i = 0; i < line.size(); ++i)
    {
        const QChar c = line[i];
        if (quoted)
        {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        }
        else if (c == QLatin1Char(','))
        {
            fields << field;
            field.clear();
            atStart = true;
            continue;
        }
        else if (c == QLatin1Char('"') && atStart)
            quoted = true;
        else
            field += c;
        atStart = false;
    }
    fields << field;
    return fields;
}

inline SetListFile ReadSetListFile(const QString& path = QStringLiteral(KESTRELON_SETLIST_CSV))
{
    SetListFile list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    {
        const QStringList f = SplitCsvLine(line.trimmed());
        if (f.size() < 3)
            continue;
        list.categories << f[0];
        list.codes << f[1];
        list.names << f[2];
        list.altCodes << (f.size() > 3 && !f[3].isEmpty() ? f[3] : f[1]);
        list.altNames << (f.size() > 4 && !f[4].isEmpty() ? f[4] : f[2]);
    }
    return list;
}
