/*
 * Keeps a card's texts as UTF-8 in one heap block and builds short display copies of some fields.
 * CCardTexts holds every slot's bytes in a Block. The block is packed, each text right behind the
 * one before, or loose after Append, where a start table lets one text grow without moving the
 * others on every append. Set, SetUtf8 and Append first call BeforeFieldChange, which stores any
 * pending display copy made from that field before the field changes. CCardInfo fills the fields
 * and marks its display copies live, so that DisplayCopy makes them on demand from the current
 * field.
 */
#include "cards/CardInfo.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

// One key per card field, indexed by the FIELD_ constants.
const wchar_t* const g_CardFieldKeys[CARD_FIELD_COUNT] = {
    L"id",          L"lang",        L"name",         L"altart", L"cost",      L"color",   L"type",
    L"set",         L"rarity",      L"power",        L"toughness", L"rules",  L"printedname", L"printedtype",
    L"printedrules", L"flavor",     L"watermark",    L"cardnum", L"artist",   L"sets",    L"rulings",
};

// Titles in the same order as the keys; the extra null entry ends the list.
const wchar_t* const g_CardFieldTitles[CARD_FIELD_COUNT + 1] = {
    L"ID",           L"Language",     L"Name",          L"Alt",   L"Cost",   L"Color",        L"Type", L"Set",
    L"Rarity",       L"P",            L"T",             L"Oracle Rules",     L"Printed Name", L"Printed Type",
    L"Printed Rules", L"Flavor Text", L"Watermark",     L"Card #", L"Artist", L"Printings",   L"Rulings",
    nullptr,
};

// The three language tables share one index; entry 0 is the one the CCardInfo constructor puts
// into FIELD_LANG.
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

// ---------------------------------------------------------------------------------------------------
// CCardTexts

// Packed (the usual form): text i starts where text i - 1 ends. Loose (after Append): the text room starts
// with a table of where each text starts, and each text may have unused room behind it, up to the start of
// the next one (the last one's up to the capacity); the texts stay in slot order.
struct CCardTexts::Block
{
    // Flag of the loose form, above the six live bits and the surrogate bit.
    static constexpr uint32_t kLoose = 0x200;
    // Size of the start table at the front of a loose block's text room: one uint32_t per slot.
    static constexpr uint32_t kStartTable = kSlots * sizeof(uint32_t);

    // In loose form this includes the start table.
    uint32_t capacity; // bytes of text room after the header
    // The low six bits are the live display copies (kLiveMask), followed by kSurrogates and
    // kLoose.
    uint32_t flags;
    // Offsets into the text room, so in loose form they include the start table.
    uint32_t end[kSlots]; // where each text ends
    // The text room follows the header in the same allocation.
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    // Packed form only: the bytes the texts take.
    uint32_t Used() const { return end[kSlots - 1]; }
    bool IsLoose() const { return flags & kLoose; }
    uint32_t Start(int slot) const
    {
        // Packed form: slot 0 starts at 0 and every other slot where the previous one ends; ends
        // {3, 3, 8} give starts {0, 3, 3}, so slot 1 is empty.
        if (!IsLoose())
            return slot ? end[slot - 1] : 0;
        uint32_t start;
        std::memcpy(&start, Text() + size_t(slot) * sizeof start, sizeof start);
        return start;
    }
    void SetStart(int slot, uint32_t start)
    {
        std::memcpy(Text() + size_t(slot) * sizeof start, &start, sizeof start);
    }
    // Loose form: where the room of a text ends.
    uint32_t RoomEnd(int slot) const { return slot + 1 < kSlots ? Start(slot + 1) : capacity; }
};

namespace
{
// One bit per display copy k = 0..5. A set bit means the copy is not stored but made from its
// field when read.
constexpr uint32_t kLiveMask = 0x3F;
constexpr uint32_t kSurrogates = 0x100; // some text holds an unpaired surrogate
// The field each display copy k is made from; copies 3 and 4 both come from FIELD_SETS.
constexpr int kDisplayField[6] = {FIELD_RULES, FIELD_PRINTEDRULES, FIELD_FLAVOR,
                                  FIELD_SETS,  FIELD_SETS,         FIELD_RULINGS};
// Copies 0, 3 and 4 belong to the spoiler display, and 1, 2 and 5 to the details.
constexpr unsigned kSpoilerCopies = 1u << 0 | 1u << 3 | 1u << 4;
constexpr unsigned kDetailsCopies = 1u << 1 | 1u << 2 | 1u << 5;

// UTF-16 into UTF-8; an unpaired surrogate is written as its own three-byte form so that it reads back.
// Returns whether there was one.
bool EncodeUtf8(const char16_t* p, qsizetype n, std::string& out)
{
    // Three bytes is the most a single unit needs; a surrogate pair takes two units and four
    // bytes, fewer than its six.
    out.resize(size_t(n) * 3);
    char* o = out.data();
    bool surrogates = false;
    for (qsizetype i = 0; i < n; ++i)
    {
        char32_t c = p[i];
        if (c < 0x80)
        {
            *o++ = char(c);
            continue;
        }
        if (c < 0x800)
        {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
        {
            // The pair becomes one code point: D83D DE00 gives U+1F600, written as F0 9F 98 80.
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // Other units from U+0800 up take three bytes; only unpaired surrogates among them set the
        // flag.
        if (QChar::isSurrogate(c))
            surrogates = true;
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    // Trims the buffer to what was written.
    out.resize(size_t(o - out.data()));
    return surrogates;
}

// The inverse of EncodeUtf8, for texts that hold a surrogate's own form or start with a byte-order mark
// (which QString::fromUtf8 would drop).
QString DecodeUtf8(const unsigned char* p, size_t n)
{
    // n bytes never give more than n units: a four-byte form gives two units, and every shorter
    // form gives one.
    QString text(qsizetype(n), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(text.data());
    for (size_t i = 0; i < n;)
    {
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            *o++ = b;
            ++i;
        }
        else if (b < 0xE0)
        {
            *o++ = char16_t((b & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
        }
        else if (b < 0xF0)
        {
            *o++ = char16_t((b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            i += 3;
        }
        else
        {
            // A four-byte form is split into a surrogate pair again.
            const char32_t c = char32_t(b & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 |
                               char32_t(p[i + 2] & 0x3F) << 6 | char32_t(p[i + 3] & 0x3F);
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
            i += 4;
        }
    }
    // Drops the unused part of the n-unit buffer.
    text.truncate(qsizetype(o - reinterpret_cast<char16_t*>(text.data())));
    return text;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
bool IsValidUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n)
        {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A byte with its top bit set ends the fast path; the byte-wise checks below then
            // handle it.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = p[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;
        // The bytes 0x80 to 0xC1 and 0xF5 up fall through to the else branch and fail; 0xC0 and
        // 0xC1 could only start overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            length = 3;
            // After E0, a second byte from A0 excludes overlong three-byte forms; after ED, a
            // second byte up to 9F excludes the surrogates.
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            length = 4;
            // After F0, a second byte from 90 excludes overlong four-byte forms; after F4, a
            // second byte up to 8F stops at U+10FFFF.
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        else
            return false;
        // The length check catches a sequence cut off at the end before any byte past n is read.
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// One buffer per thread for the encoded bytes, reused so that each Set or Append need not allocate
// it anew.
std::string& Scratch()
{
    thread_local std::string scratch;
    return scratch;
}
} // namespace

CCardTexts::CCardTexts(const CCardTexts& other)
{
    *this = other;
}

CCardTexts& CCardTexts::operator=(const CCardTexts& other)
{
    if (this == &other)
        return *this;
    // A loose source is copied in packed form, at exactly the size of its texts.
    if (other.m_block && other.m_block->IsLoose())
    {
        Block* packed = PackedCopy(other.m_block);
        std::free(m_block);
        m_block = packed;
        return *this;
    }
    // An empty source without flags clears this object; Clear keeps a packed block for reuse.
    if (!other.m_block || (other.m_block->Used() == 0 && other.m_block->flags == 0))
    {
        Clear();
        return *this;
    }
    const uint32_t used = other.m_block->Used();
    // The old block is reused when it holds the texts and is at most a quarter plus 64 bytes
    // larger: for used 400, capacities from 400 to 564 are kept.
    if (!m_block || m_block->capacity < used || m_block->capacity > used + used / 4 + 64)
    {
        std::free(m_block);
        m_block = static_cast<Block*>(std::malloc(sizeof(Block) + used));
        if (!m_block)
            throw std::bad_alloc();
        m_block->capacity = used;
    }
    // Flags are copied too, so the live bits and the surrogate mark carry over.
    m_block->flags = other.m_block->flags;
    std::memcpy(m_block->end, other.m_block->end, sizeof m_block->end);
    std::memcpy(m_block->Text(), other.m_block->Text(), used);
    return *this;
}

// The source is left without a block, which reads as all texts empty.
CCardTexts& CCardTexts::operator=(CCardTexts&& other) noexcept
{
    if (this != &other)
    {
        std::free(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

CCardTexts::~CCardTexts()
{
    std::free(m_block);
}

std::string_view CCardTexts::Utf8(int slot) const
{
    // Without a block every slot is empty.
    if (!m_block)
        return {};
    const uint32_t start = m_block->Start(slot);
    // The view points into the block and holds only until the next change that moves or frees it.
    return std::string_view(m_block->Text() + start, m_block->end[slot] - start);
}

QString CCardTexts::Text(int slot) const
{
    const std::string_view bytes = Utf8(slot);
    if (bytes.empty())
        return QString();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The own decoder is used when the block holds surrogate forms or the text starts with EF BB
    // BF, which fromUtf8 would drop.
    if ((m_block->flags & kSurrogates) || (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF))
        return DecodeUtf8(p, bytes.size());
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

bool CCardTexts::IsPlainUtf8() const
{
    // An object without a block counts as plain.
    return !m_block || !(m_block->flags & kSurrogates);
}

unsigned CCardTexts::LiveBits() const
{
    return m_block ? m_block->flags & kLiveMask : 0;
}

void CCardTexts::SetLiveBits(unsigned bits)
{
    if (!m_block)
    {
        // Clearing bits on an absent block needs no block.
        if (bits == 0)
            return;
        // Gives 256 bytes of room with every text empty.
        MakeBlock(0);
    }
    m_block->flags = (m_block->flags & ~kLiveMask) | bits;
}

void CCardTexts::BeforeFieldChange(int field)
{
    const unsigned live = LiveBits();
    // Display slots (CARD_FIELD_COUNT and up) are never the source of a copy.
    if (live == 0 || field >= CARD_FIELD_COUNT)
        return;
    for (int k = 0; k < 6; ++k)
        if ((live & (1u << k)) && kDisplayField[k] == field)
        {
            // The copy keeps what it was made from.
            const QString copy = CCardInfo::MakeDisplayCopy(k, Text(field));
            // With the bit cleared, DisplayCopy reads the stored slot from now on.
            m_block->flags &= ~(1u << k);
            Set(CARD_FIELD_COUNT + k, copy);
        }
}

void CCardTexts::Set(int slot, const QString& text)
{
    BeforeFieldChange(slot);
    // An empty text is stored only when the slot holds something, so emptying an empty slot leaves
    // a loose block loose.
    if (text.isEmpty())
    {
        if (!IsEmpty(slot))
            Store(slot, nullptr, 0, false);
        return;
    }
    std::string& bytes = Scratch();
    const bool surrogates = EncodeUtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), bytes);
    Store(slot, bytes.data(), bytes.size(), surrogates);
}

void CCardTexts::SetUtf8(int slot, std::string_view utf8)
{
    // Malformed bytes go through QStringDecoder, which replaces bad sequences. With
    // ConvertInitialBom a leading byte-order mark stays a character; the result then takes the Set
    // path.
    if (!IsValidUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()))
    {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        Set(slot, decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size()))));
        return;
    }
    // The bytes lie inside this block: Pack, realloc or the copy stored by BeforeFieldChange may
    // move or overwrite them, so they are copied out first.
    if (m_block && utf8.data() >= m_block->Text() && utf8.data() < m_block->Text() + m_block->capacity)
    {
        const std::string own(utf8); // bytes of this block, which may move
        BeforeFieldChange(slot);
        Store(slot, own.data(), own.size(), false);
        return;
    }
    // Well-formed UTF-8 holds no surrogates, so the flag stays unset.
    BeforeFieldChange(slot);
    Store(slot, utf8.data(), utf8.size(), false);
}

void CCardTexts::Append(int slot, const QString& text)
{
    // Appending nothing neither changes a text nor makes the block loose.
    if (text.isEmpty())
        return;
    BeforeFieldChange(slot);
    // A lone high surrogate at the end and a low one in front of text stay two three-byte forms here,
    // where the whole text would store one pair; both read back as the same units, and the block is
    // already marked for its surrogates.
    std::string& bytes = Scratch();
    const bool surrogates = EncodeUtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), bytes);
    AppendBytes(slot, bytes.data(), bytes.size(), surrogates);
}

void CCardTexts::AppendBytes(int slot, const char* data, size_t size, bool surrogates)
{
    if (!m_block)
        MakeBlock(0);
    // The first append converts the block to loose form.
    if (!m_block->IsLoose())
    {
        // The start table goes in front of the texts; their room grows below as it is needed.
        const uint32_t used = m_block->Used();
        // The new room is the start table plus the current bytes, with no spare; growth happens
        // below only when a text needs it.
        const size_t capacity = size_t(Block::kStartTable) + used;
        Block* loose = static_cast<Block*>(std::malloc(sizeof(Block) + capacity));
        if (!loose)
            throw std::bad_alloc();
        loose->capacity = uint32_t(capacity);
        loose->flags = m_block->flags | Block::kLoose;
        std::memcpy(loose->Text() + Block::kStartTable, m_block->Text(), used);
        for (int i = 0; i < kSlots; ++i)
        {
            // Every start and end moves up by the table size, because the texts now sit behind the
            // table.
            loose->SetStart(i, Block::kStartTable + m_block->Start(i));
            loose->end[i] = Block::kStartTable + m_block->end[i];
        }
        std::free(m_block);
        m_block = loose;
    }
    const uint32_t start = m_block->Start(slot);
    const size_t keep = m_block->end[slot] - start;
    const size_t length = keep + size;
    // A text that still fits in its room is extended in place, and nothing moves.
    if (start + length > m_block->RoomEnd(slot))
    {
        // Room for half as much again as the new length: each move is paid for by the growth before it.
        const size_t roomEnd = start + length + length / 2;
        // This is how far the following texts move up. With start 100, 20 bytes kept and 10
        // appended, length is 30 and roomEnd is 145; if the next text starts at 125, shift is 20.
        const size_t shift = roomEnd - m_block->RoomEnd(slot);
        const bool last = slot + 1 == kSlots;
        const uint32_t top = m_block->end[kSlots - 1];
        // The last slot needs room up to its own new end; any other slot needs the current top
        // moved up by shift.
        const size_t needed = last ? roomEnd : top + shift;
        // The bound keeps offsets and their sums within uint32_t.
        if (needed > UINT32_MAX / 2)
            throw std::length_error("card text too long");
        if (needed > m_block->capacity)
        {
            // Capacity grows by at least half, so that appends to several slots do not realloc
            // each time.
            const size_t capacity = std::max(needed, size_t(m_block->capacity) + m_block->capacity / 2);
            Block* grown = static_cast<Block*>(std::realloc(m_block, sizeof(Block) + capacity));
            if (!grown)
                throw std::bad_alloc();
            m_block = grown;
            m_block->capacity = uint32_t(capacity);
        }
        if (!last)
        {
            // The texts from slot + 1 to the top move in one memmove, together with the unused
            // room between them; their starts and ends follow.
            const uint32_t from = m_block->Start(slot + 1);
            std::memmove(m_block->Text() + from + shift, m_block->Text() + from, top - from);
            for (int j = slot + 1; j < kSlots; ++j)
            {
                m_block->SetStart(j, uint32_t(m_block->Start(j) + shift));
                m_block->end[j] += uint32_t(shift);
            }
        }
    }
    // The new bytes go right behind the kept ones.
    std::memcpy(m_block->Text() + start + keep, data, size);
    m_block->end[slot] = uint32_t(start + length);
    if (surrogates)
        m_block->flags |= kSurrogates;
}

// The copy has no spare room, and its flags keep everything but kLoose.
CCardTexts::Block* CCardTexts::PackedCopy(const Block* from)
{
    size_t used = 0;
    for (int i = 0; i < kSlots; ++i)
        used += from->end[i] - from->Start(i);
    Block* packed = static_cast<Block*>(std::malloc(sizeof(Block) + used));
    if (!packed)
        throw std::bad_alloc();
    packed->capacity = uint32_t(used);
    packed->flags = from->flags & ~Block::kLoose;
    uint32_t at = 0;
    for (int i = 0; i < kSlots; ++i)
    {
        const uint32_t start = from->Start(i);
        std::memcpy(packed->Text() + at, from->Text() + start, from->end[i] - start);
        at += from->end[i] - start;
        packed->end[i] = at;
    }
    return packed;
}

void CCardTexts::Pack()
{
    if (!m_block || !m_block->IsLoose())
        return;
    Block* packed = PackedCopy(m_block);
    std::free(m_block);
    m_block = packed;
}

void CCardTexts::MakeBlock(size_t size)
{
    // At least 256 bytes, so that the first small texts fit without growing.
    const size_t capacity = std::max<size_t>(size, 256);
    m_block = static_cast<Block*>(std::malloc(sizeof(Block) + capacity));
    if (!m_block)
        throw std::bad_alloc();
    m_block->capacity = uint32_t(capacity);
    m_block->flags = 0;
    // The text room is left uninitialised; with all ends zero, none of it is read.
    std::memset(m_block->end, 0, sizeof m_block->end);
}

void CCardTexts::Store(int slot, const char* data, size_t size, bool surrogates)
{
    // Emptying an empty slot returns before Pack, so it costs nothing.
    if (size == 0 && IsEmpty(slot))
        return;
    // Store works only on the packed form: the new text goes between the previous slot's end and
    // the following texts.
    Pack();
    if (!m_block)
        MakeBlock(size);
    const uint32_t start = slot ? m_block->end[slot - 1] : 0;
    const uint32_t oldEnd = m_block->end[slot];
    const uint32_t used = m_block->Used();
    // Example: with 50 bytes used, a slot from 10 to 20 and a new size of 4, newUsed is 50 - 10 +
    // 4 = 44.
    const size_t newUsed = size_t(used) - (oldEnd - start) + size;
    if (newUsed > UINT32_MAX / 2)
        throw std::length_error("card text too long");
    if (newUsed > m_block->capacity)
    {
        // The room at least doubles on growth.
        const size_t capacity = std::max(newUsed, size_t(m_block->capacity) * 2);
        Block* grown = static_cast<Block*>(std::realloc(m_block, sizeof(Block) + capacity));
        if (!grown)
            throw std::bad_alloc();
        m_block = grown;
        m_block->capacity = uint32_t(capacity);
    }
    char* text = m_block->Text();
    // The following texts move to their place behind the new text before it is written; when
    // nothing follows, nothing moves.
    if (oldEnd != used)
        std::memmove(text + start + size, text + oldEnd, used - oldEnd);
    if (size)
        std::memcpy(text + start, data, size);
    const uint32_t newEnd = uint32_t(start + size);
    const uint32_t delta = newEnd - oldEnd; // modulo 2^32: also right when the text shrinks
    // Every end from this slot on shifts by the same amount. With oldEnd 20 and newEnd 14, delta
    // is 2^32 - 6, and adding it subtracts 6.
    for (int j = slot; j < kSlots; ++j)
        m_block->end[j] += delta;
    // Store only sets this flag. Once set, every slot of the block is read back through
    // DecodeUtf8.
    if (surrogates)
        m_block->flags |= kSurrogates;
}

// A packed block is kept with its room, all texts empty and all flags cleared; a loose block is
// freed.
void CCardTexts::Clear()
{
    if (!m_block)
        return;
    if (m_block->IsLoose())
    {
        std::free(m_block);
        m_block = nullptr;
        return;
    }
    m_block->flags = 0;
    std::memset(m_block->end, 0, sizeof m_block->end);
}

void CCardTexts::Fit()
{
    if (!m_block)
        return;
    Pack();
    const uint32_t used = m_block->Used();
    // With no text and no flags, no block is needed.
    if (used == 0 && m_block->flags == 0)
    {
        std::free(m_block);
        m_block = nullptr;
        return;
    }
    if (m_block->capacity > used)
    {
        // If the shrinking realloc fails, the larger block is kept as it is.
        if (Block* fitted = static_cast<Block*>(std::realloc(m_block, sizeof(Block) + used)))
        {
            m_block = fitted;
            m_block->capacity = used;
        }
    }
}

void CCardTexts::TakeFitted(CCardTexts& from)
{
    // A loose source, or one with more than 64 spare bytes, is copied into a fitting block.
    // Otherwise its block is taken over and the source is left empty. Fit then trims whatever room
    // is left.
    if (from.m_block && (from.m_block->IsLoose() || from.m_block->capacity - from.m_block->Used() > 64))
        *this = from;
    else
        *this = std::move(from);
    Fit();
}

// ---------------------------------------------------------------------------------------------------
// CCardInfo

CCardInfo::CCardInfo(const QString& id, const QString& name, const QString& cost, const QString& color,
                     const QString& type, const QString& set, const QString& rarity, const QString& power,
                     const QString& toughness, const QString& rules, const QString& sets)
{
    m_fields[FIELD_ID] = id;
    // The language starts as entry 0 of g_LanguageNames.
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
    m_fields.Clear();
}

void CCardInfo::SetDetails(const QString& printedname, const QString& printedtype, const QString& printedrules,
                           const QString& flavor, const QString& watermark, const QString& cardnum,
                           const QString& artist, const QString& rulings)
{
    // The details copies are made again below: none is kept from the old texts.
    m_fields.SetLiveBits(m_fields.LiveBits() & ~kDetailsCopies);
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

// Example: "Flying\nHaste" gives "Flying…", cut at the first line end.
QString CCardInfo::ShortText(const QString& text)
{
    static const QChar kEllipsis(0x2026);
    QString s;
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf >= 0)
        s = text.left(lf) + kEllipsis;
    else
        s = text;
    // A text over 40 units is cut back to its last space within the first 40, followed by an
    // ellipsis; if there is no space there, the 40 units stay without an ellipsis.
    if (s.size() > 40)
    {
        s.truncate(40);
        qsizetype k = s.lastIndexOf(QLatin1Char(' '));
        if (k >= 0)
            s = s.left(k) + kEllipsis;
    }
    return s;
}

// The copy is chosen by k: 3 keeps the text up to its first comma, 4 breaks the line after each
// comma, and every other k shortens the text.
QString CCardInfo::MakeDisplayCopy(int k, const QString& field)
{
    // Example: "A, B, C" gives "A,…"; a text without a comma stays whole.
    if (k == 3)
    {
        const qsizetype comma = field.indexOf(QLatin1Char(','));
        return comma >= 0 ? field.left(comma + 1) + QChar(0x2026) : field;
    }
    if (k != 4)
        return ShortText(field);
    // Every "," becomes ",\n", built in one pass (a replace with many matches is not linear in Qt).
    const qsizetype commas = field.count(QLatin1Char(','));
    if (commas == 0)
        return field;
    // Each comma adds exactly one unit, so the loop fills the buffer exactly.
    QString tip(field.size() + commas, Qt::Uninitialized);
    QChar* out = tip.data();
    for (QChar c : field)
    {
        *out++ = c;
        if (c == QLatin1Char(','))
            *out++ = QLatin1Char('\n');
    }
    return tip;
}

QString CCardInfo::DisplayCopy(int k) const
{
    // A live copy is made from the field as it is now; otherwise the copy stored by
    // BeforeFieldChange is read.
    if (m_fields.LiveBits() & (1u << k))
        return MakeDisplayCopy(k, m_fields.Text(kDisplayField[k]));
    return m_fields.Text(CARD_FIELD_COUNT + k);
}

// A display copy is made when it is read, from its field as it is now; the stored ones are emptied.
void CCardInfo::BuildSpoilerDisplay()
{
    // Emptying the stored copies frees their bytes in the packed text.
    for (int k : {0, 3, 4})
        if (!m_fields.IsEmpty(CARD_FIELD_COUNT + k))
            m_fields.Store(CARD_FIELD_COUNT + k, nullptr, 0, false);
    // Bits of the other group stay as they were.
    m_fields.SetLiveBits(m_fields.LiveBits() | kSpoilerCopies);
}

void CCardInfo::BuildDetailsDisplay()
{
    for (int k : {1, 2, 5})
        if (!m_fields.IsEmpty(CARD_FIELD_COUNT + k))
            m_fields.Store(CARD_FIELD_COUNT + k, nullptr, 0, false);
    m_fields.SetLiveBits(m_fields.LiveBits() | kDetailsCopies);
}

void CCardInfo::BuildDisplay()
{
    BuildSpoilerDisplay();
    BuildDetailsDisplay();
}
