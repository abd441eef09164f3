#include "cards/CardInfo.h"

const wchar_t* const g_CardFieldKeys[CARD_FIELD_COUNT] = {
    L"id",          L"lang",        L"name",         L"altart", L"cost",      L"color",   L"type",
    L"set",         L"rarity",      L"power",        L"toughness", L"rules",  L"printedname", L"printedtype",
    L"printedrules", L"flavor",     L"watermark",    L"cardnum", L"artist",   L"sets",    L"rulings",
};

const wchar_t* const g_CardFieldTitles[CARD_FIELD_COUNT + 1] = {
    L"ID",           L"Language",     L"Name",          L"Alt",   L"Cost",   L"Color",        L"Type", L"Set",
    L"Rarity",       L"P",            L"T",             L"Oracle Rules",     L"Printed Name", L"Printed Type",
    L"Printed Rules", L"Flavor Text", L"Watermark",     L"Card #", L"Artist", L"Printings",   L"Rulings",
    nullptr,
};

const wchar_t* const g_LanguageNames[LANGUAGE_COUNT] = {
    L"English", L"Chinese Simplified", L"Chinese Traditional", L"French",  L"German",  L"Italian",
    L"Japanese", L"Korean",            L"Portuguese",          L"Russian", L"Spanish",
};
const wchar_t* const g_LanguageCodes3[LANGUAGE_COUNT] = {
    L"ENG", L"ZHO", L"ZHT", L"FRA", L"DEU", L"ITA", L"JPN", L"KOR", L"POR", L"RUS", L"SPA",
};
const wchar_t* const g_LanguageCodes2[LANGUAGE_COUNT] = {
    L"en", L"zh-cn", L"zh-tw", L"fr", L"de", L"it", L"ja", L"ko", L"pt", L"ru", L"es",
};

CCardInfo::CCardInfo(const QString& id, const QString& name, const QString& cost, const QString& color,
                     const QString& type, const QString& set, const QString& rarity, const QString& power,
                     const QString& toughness, const QString& rules, const QString& sets)
{
    m_fields[FIELD_ID] = id;
    m_fields[FIELD_LANG] = WStr(g_LanguageNames[0]);
    m_fields[FIELD_NAME] = name;
    m_fields[FIELD_COST] = cost;
    m_fields[FIELD_COLOR] = color;
    m_fields[FIELD_TYPE] = type;
    m_fields[FIELD_SET] = set;
    m_fields[FIELD_RARITY] = rarity;
    m_fields[FIELD_POWER] = power;
    m_fields[FIELD_TOUGHNESS] = toughness;
    m_fields[FIELD_RULES] = rules;
    m_fields[FIELD_SETS] = sets;
    BuildSpoilerDisplay();
}

void CCardInfo::Clear()
{
    for (QString& f : m_fields)
        f.clear();
    m_shortRules.clear();
    m_shortPrintedRules.clear();
    m_shortFlavor.clear();
    m_shortSets.clear();
    m_tipSets.clear();
    m_shortRulings.clear();
}

void CCardInfo::SetDetails(const QString& printedname, const QString& printedtype, const QString& printedrules,
                           const QString& flavor, const QString& watermark, const QString& cardnum,
                           const QString& artist, const QString& rulings)
{
    m_fields[FIELD_PRINTEDNAME] = printedname;
    m_fields[FIELD_PRINTEDTYPE] = printedtype;
    m_fields[FIELD_PRINTEDRULES] = printedrules;
    m_fields[FIELD_FLAVOR] = flavor;
    m_fields[FIELD_WATERMARK] = watermark;
    m_fields[FIELD_CARDNUM] = cardnum;
    m_fields[FIELD_ARTIST] = artist;
    m_fields[FIELD_RULINGS] = rulings;
    BuildDetailsDisplay();
}

QString CCardInfo::ShortText(const QString& text)
{
    static const QChar kEllipsis(0x2026);
    QString s;
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        s = text.left(lf) + kEllipsis;
    else
        s = text;
    if (s.size() > 40)
    {
        s.truncate(40);
        qsizetype k = s.lastIndexOf(QLatin1Char(' '));
        if (k >= 0)
            s = s.left(k) + kEllipsis;
    }
    return s;
}

void CCardInfo::BuildSpoilerDisplay()
{
    m_shortRules = ShortText(m_fields[FIELD_RULES]);
    const QString& sets = m_fields[FIELD_SETS];
    qsizetype comma = sets.indexOf(QLatin1Char(','));
    m_shortSets = comma >= 0 ? sets.left(comma + 1) + QChar(0x2026) : sets;
    // Every "," becomes ",\n", built in one pass (a replace with many matches is not linear in Qt).
    const qsizetype commas = sets.count(QLatin1Char(','));
    if (commas == 0)
    {
        m_tipSets = sets;
        return;
    }
    QString tip(sets.size() + commas, Qt::Uninitialized);
    QChar* out = tip.data();
    for (QChar c : sets)
    {
        *out++ = c;
        if (c == QLatin1Char(','))
            *out++ = QLatin1Char('\n');
    }
    m_tipSets = std::move(tip);
}

void CCardInfo::BuildDetailsDisplay()
{
    m_shortPrintedRules = ShortText(m_fields[FIELD_PRINTEDRULES]);
    m_shortFlavor = ShortText(m_fields[FIELD_FLAVOR]);
    m_shortRulings = ShortText(m_fields[FIELD_RULINGS]);
}

void CCardInfo::BuildDisplay()
{
    BuildSpoilerDisplay();
    BuildDetailsDisplay();
}
