#pragma once
// One card of the card database: 21 attributes plus the display copies the grid shows.
#include <QString>

constexpr int CARD_FIELD_COUNT = 21;

enum CardField
{
    FIELD_ID = 0,
    FIELD_LANG,
    FIELD_NAME,
    FIELD_ALTART,
    FIELD_COST,
    FIELD_COLOR,
    FIELD_TYPE,
    FIELD_SET,
    FIELD_RARITY,
    FIELD_POWER,
    FIELD_TOUGHNESS,
    FIELD_RULES,
    FIELD_PRINTEDNAME,
    FIELD_PRINTEDTYPE,
    FIELD_PRINTEDRULES,
    FIELD_FLAVOR,
    FIELD_WATERMARK,
    FIELD_CARDNUM,
    FIELD_ARTIST,
    FIELD_SETS,
    FIELD_RULINGS,
};

// Keys: element and member names of the file formats, SQL column names.
extern const wchar_t* const g_CardFieldKeys[CARD_FIELD_COUNT];
// Titles: grid column headings and CSV title rows; ends with a null entry.
extern const wchar_t* const g_CardFieldTitles[CARD_FIELD_COUNT + 1];

constexpr int LANGUAGE_COUNT = 11;
extern const wchar_t* const g_LanguageNames[LANGUAGE_COUNT];
extern const wchar_t* const g_LanguageCodes3[LANGUAGE_COUNT];
extern const wchar_t* const g_LanguageCodes2[LANGUAGE_COUNT];

class CCardInfo
{
public:
    CCardInfo() = default;
    // From the values of a text-spoiler row; lang becomes "English".
    CCardInfo(const QString& id, const QString& name, const QString& cost, const QString& color,
              const QString& type, const QString& set, const QString& rarity, const QString& power,
              const QString& toughness, const QString& rules, const QString& sets);

    void Clear();
    void SetDetails(const QString& printedname, const QString& printedtype, const QString& printedrules,
                    const QString& flavor, const QString& watermark, const QString& cardnum,
                    const QString& artist, const QString& rulings);

    void BuildSpoilerDisplay();
    void BuildDetailsDisplay();
    void BuildDisplay();

    // The short form of a long text for a grid cell: the first line, at most 40 units, cut at a space.
    static QString ShortText(const QString& text);

    QString m_fields[CARD_FIELD_COUNT];
    QString m_shortRules;
    QString m_shortPrintedRules;
    QString m_shortFlavor;
    QString m_shortSets;
    QString m_tipSets;
    QString m_shortRulings;
};

// Wide-string table entries as QString.
inline QString WStr(const wchar_t* s)
{
    return QString::fromWCharArray(s);
}
