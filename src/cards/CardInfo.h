#pragma once
// One card of the card database: 21 attributes plus the display copies the grid shows.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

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

class CCardInfo;

// The 27 texts of a card (21 fields, then the six display copies) held as UTF-8 in one heap block with
// their end offsets: a card costs one pointer and one block instead of 27 UTF-16 strings. Unpaired
// surrogates are kept (encoded as three bytes each, and the block marked) so that every text reads back
// exactly as it was set. A display copy is normally "live": made from its field when read, so it costs
// nothing; a field changed while its copies are live first has those copies stored as they were.
class CCardTexts
{
public:
    class Ref;
    class const_iterator;

    CCardTexts() = default;
    CCardTexts(const CCardTexts& other);
    CCardTexts(CCardTexts&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    CCardTexts& operator=(const CCardTexts& other);
    CCardTexts& operator=(CCardTexts&& other) noexcept;
    ~CCardTexts();

    // Field f as text; a reference that reads and assigns it.
    QString operator[](int f) const { return Text(f); }
    Ref operator[](int f);
    const_iterator begin() const;
    const_iterator end() const;

    // Slots 0-20 are the fields; 21-26 hold display copies that CCardInfo keeps, and only it writes them.
    QString Text(int slot) const;
    std::string_view Utf8(int slot) const;
    bool IsEmpty(int slot) const { return Utf8(slot).empty(); }
    // True when every text is plain UTF-8 (no unpaired surrogate), so Utf8 is what StringToUtf8 gives
    // up to the first NUL.
    bool IsPlainUtf8() const;
    void Set(int slot, const QString& text);
    // As Set with the text that the UTF-8 converter makes of these bytes (a byte-order mark kept, invalid
    // sequences as U+FFFD); valid bytes are stored as they are.
    void SetUtf8(int slot, std::string_view utf8);
    // Adds text at the end of a slot without reading the slot back. The block then keeps room behind
    // each text it appends to, growing it by half again when it runs out, so a text that grows piece by
    // piece costs time in proportion to its length; Fit, Set and a copy pack the texts again.
    void Append(int slot, const QString& text);
    // Empties every text. A packed block stays for the next card; one that Append left loose is freed.
    void Clear();
    // Gives back the room beyond the texts (a card that is kept).
    void Fit();
    // Takes the texts of from: its block when it has no room to spare, else a fitted copy, and from keeps
    // its block for the next card it is filled with (a reader's record).
    void TakeFitted(CCardTexts& from);

private:
    friend class CCardInfo;
    static constexpr int kSlots = CARD_FIELD_COUNT + 6;
    struct Block;
    // The display copies whose fields are given; bit k: copy k is made from its field when read.
    unsigned LiveBits() const;
    void SetLiveBits(unsigned bits);
    void MakeBlock(size_t size);
    void Store(int slot, const char* data, size_t size, bool surrogates);
    // Adds data behind the slot's text, in the block's loose form.
    void AppendBytes(int slot, const char* data, size_t size, bool surrogates);
    // The loose form of the block back to texts packed one after the other, with no room to spare.
    void Pack();
    static Block* PackedCopy(const Block* from);
    void BeforeFieldChange(int field);
    Block* m_block = nullptr;
};

class CCardTexts::Ref
{
public:
    Ref(CCardTexts& texts, int slot) : m_texts(texts), m_slot(slot) {}
    Ref(const Ref&) = default;
    operator QString() const { return m_texts.Text(m_slot); }
    QString Get() const { return m_texts.Text(m_slot); }
    Ref& operator=(const QString& text)
    {
        m_texts.Set(m_slot, text);
        return *this;
    }
    Ref& operator=(const Ref& other) { return *this = other.Get(); }
    Ref& operator+=(const QString& text)
    {
        m_texts.Append(m_slot, text);
        return *this;
    }
    void clear() { m_texts.Set(m_slot, QString()); }
    bool isEmpty() const { return m_texts.IsEmpty(m_slot); }
    qsizetype size() const { return Get().size(); }
    qsizetype length() const { return Get().size(); }
    std::string toStdString() const { return Get().toStdString(); }
    QByteArray toUtf8() const { return Get().toUtf8(); }
    int toInt(bool* ok = nullptr, int base = 10) const { return Get().toInt(ok, base); }
    template <typename T> bool contains(const T& what) const { return Get().contains(what); }
    template <typename T> qsizetype count(const T& what) const { return Get().count(what); }
    template <typename T> bool startsWith(const T& what) const { return Get().startsWith(what); }
    template <typename T> bool endsWith(const T& what) const { return Get().endsWith(what); }
    template <typename T> qsizetype indexOf(const T& what) const { return Get().indexOf(what); }

    template <typename T> friend bool operator==(const Ref& a, const T& b) { return a.Get() == b; }
    template <typename T> friend bool operator!=(const Ref& a, const T& b) { return !(a.Get() == b); }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator!=(const Ref& a, const Ref& b) { return a.Get() != b.Get(); }
    template <typename T> friend QString operator+(const Ref& a, const T& b) { return a.Get() + b; }
    template <typename T> friend QString operator+(const T& a, const Ref& b) { return a + b.Get(); }
    friend QString operator+(const Ref& a, const Ref& b) { return a.Get() + b.Get(); }

private:
    CCardTexts& m_texts;
    int m_slot;
};

// The 21 fields in order, as texts.
class CCardTexts::const_iterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QString;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QString;
    const_iterator(const CCardTexts* texts, int slot) : m_texts(texts), m_slot(slot) {}
    QString operator*() const { return m_texts->Text(m_slot); }
    const_iterator& operator++()
    {
        ++m_slot;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator old = *this;
        ++m_slot;
        return old;
    }
    bool operator==(const const_iterator& other) const { return m_slot == other.m_slot; }
    bool operator!=(const const_iterator& other) const { return m_slot != other.m_slot; }

private:
    const CCardTexts* m_texts;
    int m_slot;
};

inline CCardTexts::Ref CCardTexts::operator[](int f)
{
    return Ref(*this, f);
}
inline CCardTexts::const_iterator CCardTexts::begin() const
{
    return const_iterator(this, 0);
}
inline CCardTexts::const_iterator CCardTexts::end() const
{
    return const_iterator(this, CARD_FIELD_COUNT);
}

// A display copy as a member of CCardInfo: read-only text, kept in the card's block (slot 21 + K).
template <int K> class CCardDisplayCopy
{
public:
    CCardDisplayCopy() = default;
    CCardDisplayCopy(const CCardDisplayCopy&) = default;
    CCardDisplayCopy& operator=(const CCardDisplayCopy&) = default;
    operator QString() const { return Get(); }
    QString Get() const;
    bool isEmpty() const { return Get().isEmpty(); }
    qsizetype size() const { return Get().size(); }
    template <typename T> friend bool operator==(const CCardDisplayCopy& a, const T& b)
    {
        return a.Get() == b;
    }
    template <typename T> friend bool operator!=(const CCardDisplayCopy& a, const T& b)
    {
        return !(a.Get() == b);
    }
    friend bool operator==(const CCardDisplayCopy& a, const CCardDisplayCopy& b)
    {
        return a.Get() == b.Get();
    }
    friend bool operator!=(const CCardDisplayCopy& a, const CCardDisplayCopy& b)
    {
        return a.Get() != b.Get();
    }

private:
    const CCardInfo& Card() const;
};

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
    // The display copy k (0 short rules, 1 short printed rules, 2 short flavor, 3 short sets, 4 tooltip
    // sets, 5 short rulings).
    QString DisplayCopy(int k) const;
    // The display copy k as it is made from the given field text.
    static QString MakeDisplayCopy(int k, const QString& field);

    CCardTexts m_fields;
    CCardDisplayCopy<0> m_shortRules;
    CCardDisplayCopy<1> m_shortPrintedRules;
    CCardDisplayCopy<2> m_shortFlavor;
    CCardDisplayCopy<3> m_shortSets;
    CCardDisplayCopy<4> m_tipSets;
    CCardDisplayCopy<5> m_shortRulings;
};

template <int K> const CCardInfo& CCardDisplayCopy<K>::Card() const
{
    static_assert(std::is_standard_layout_v<CCardInfo>);
    static constexpr size_t kOffsets[] = {
        offsetof(CCardInfo, m_shortRules),  offsetof(CCardInfo, m_shortPrintedRules),
        offsetof(CCardInfo, m_shortFlavor), offsetof(CCardInfo, m_shortSets),
        offsetof(CCardInfo, m_tipSets),     offsetof(CCardInfo, m_shortRulings)};
    return *reinterpret_cast<const CCardInfo*>(reinterpret_cast<const char*>(this) - kOffsets[K]);
}

template <int K> QString CCardDisplayCopy<K>::Get() const
{
    return Card().DisplayCopy(K);
}

// Wide-string table entries as QString.
inline QString WStr(const wchar_t* s)
{
    return QString::fromWCharArray(s);
}
