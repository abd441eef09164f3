#pragma once
// The simulator's card data: every set of the built-in set list with invented, deterministic cards. The texts
// are kept as the site writes them (raw cell texts and XHTML fragments), so tests can compare what a reader
// made of a page with what the page said.
#include <map>
#include <string>
#include <vector>

namespace tsim
{

// Language indices follow the program's language table: 0 English, 1 Chinese Simplified ... 10 Spanish.
constexpr int kLanguageCount = 11;
extern const char* const kLanguageNames[kLanguageCount];
// What a language page's language cell says (some carry a region after the name).
extern const char* const kLanguageCells[kLanguageCount];

// How many rows one language page holds before the table goes on to a further page.
constexpr int kLanguageRowsPerPage = 20;

// Where the page shapes live: every set but the empty one holds each case at the same card index (its
// place in the text spoiler's order of cards). README.md has the table.
namespace slot
{
constexpr int kSplit = 0;     // split card, printed twice in its set
constexpr int kFlip = 1;      // flip card; its other face's run closes the table
constexpr int kBigGrumpy = 2; // "X (Big Grumpy Giant)": parentheses belong to the name
constexpr int kNotSecondLegacy = 3;
constexpr int kXXName = 4; // "XXA (B)"
constexpr int kLoyalty = 5;
constexpr int kHalf = 6;           // "500" cost, "({1/2}/{1/2})"
constexpr int kStar = 7;           // "(*/*)", {Infinity}
constexpr int kAltACardC = 8;      // printings A, card, C
constexpr int kAltCardB = 9;       // printings card, B, and one of another set between them
constexpr int kAltABCard = 10;     // printings A, B, card
constexpr int kTwoFacedFront = 11; // two-faced card, each face its own id
constexpr int kTwoFacedBack = 12;
constexpr int kManyLanguages = 13; // language table over three pages
constexpr int kNeverTranslated = 14;
constexpr int kSomeLanguages = 15; // no Korean, no Russian; the French printing has no picture
constexpr int kItalicTwoBoxes = 16;
constexpr int kStrayClose = 17;
constexpr int kLtBeforeClose = 18;
constexpr int kGuillemets = 19;
constexpr int kGuillemetsRules = 20;
constexpr int kOrphanFace = 21;          // "Base (Face)" run whose base id no card of the table has
constexpr int kOddSpoilerRows = 22;      // unknown label; set name missing from "Set/Rarity:"; then the two
                                         // "Name:" runs without a link and without an id; with the picture
                                         // faults, image handler 404
constexpr int kOwnLinkMissing = 23;      // printings A, B: the card's own id is not among them
constexpr int kAltABCCard = 24;          // printings A, B, C, card
constexpr int kSecondSplit = 25;         // split card whose details page has "Types:" after "Card Text:"
constexpr int kNoVariationsDiv = 26;     // variations div without a child div; "Artist:" without a link;
                                         // with the picture faults, image handler sends 0 bytes
constexpr int kShortFold = 27;           // "\n//\n" with one line after it; with the picture faults, image
                                         // handler sends no JPEG
constexpr int kNoKnownLabel = 28;        // details page without any label the reader knows; 480 x 700 on the
                                         // alternate server
constexpr int kRulingsNoContainer = 29;  // rulings row without its post container
constexpr int kRulingsNoTable = 30;      // post container without its table
constexpr int kStrayOpen = 31;           // "<i>" (in a comment) with no "</i>" after it anywhere in the page
constexpr int kItalicSpanTwoBreaks = 32; // one italic span around three flavor line boxes
constexpr int kFirstRowDecoy = 33;       // language table whose first row looks like a French printing row
constexpr int kFirstNotation = 34;       // from here: the normaliser's notations, then ordinary cards
} // namespace slot

// The set whose text spoiler has no card rows and whose compact spoiler has only its heading.
constexpr const char* kEmptySetCode = "TB";

enum class CardKind
{
    Normal,
    Split,      // two "Name:" runs with one id: "A // B (A)" and "A // B (B)"
    Flip,       // "A" and then "A (B)" with the same id
    ExemptName, // "X (Big Grumpy Giant)" style: the parenthesis is part of the name
    XXName,     // "XXA (B)": listed as "A"
    OrphanFace, // "A (B)" with an id no other run has: listed as the card "B"
    TwoFacedFront,
    TwoFacedBack,
};

struct SimRuling
{
    std::string date;
    std::string html; // XHTML fragment of the ruling's text (may hold symbol images and line breaks)
};

// A translated printing's texts: letters mapped into the language's script, or an article in front for the
// Latin-script languages. Tags, entities and "{sym:X}" tokens stay as they are; a "//" line stays "//".
std::string LocaliseText(const std::string& text, int language);

// One printing of a card in a language other than English.
struct SimTranslation
{
    int id = 0;
    int language = 0;        // 1..10
    bool hasImage = true;    // false: the image handler serves the back-of-a-card placeholder
    std::string printedName; // UTF-8
    std::string printedType;
};

// The second "Name:" run of a split card or a flip card (same id as the card).
struct SimSecondRun
{
    std::string nameCell; // link text as served, e.g. "Ardent // Brisk (Brisk)"
    std::string cost, type, powTgh, rules;
};

struct SimCard
{
    int id = 0; // the id the text spoiler lists
    CardKind kind = CardKind::Normal;
    std::string name;     // the card's name as a reader should list it ("Ardent // Brisk", "Ardent")
    std::string faceName; // flip card: the other face's name; split card: the second half's name
    std::string nameCell; // link text of the first "Name:" run, as served

    // Text-spoiler cells, as served (before any normalising); empty = row not written.
    std::string cost, color, type, powTgh, loyalty, rules, setRarity;
    std::string rarity;  // what the "Set/Rarity:" lookup should give ("Mythic", "Common", "" ...)
    SimSecondRun second; // split and flip cards only

    // Same-set English printings in link order (compact spoiler and details variations), the card's own id
    // among them. A card with fewer than two has no alternate art.
    std::vector<int> printings;
    // Printings in other sets, as the compact spoiler links them: (set code, id).
    std::vector<std::pair<std::string, int>> otherPrintings;

    // Details page.
    int otherFaceId = 0;                // two-faced cards: the other face's id
    std::string typeLine;               // "Types:" value as served
    std::vector<std::string> textLines; // "Card Text:" line boxes (XHTML fragments, may hold italics faults)
    std::vector<std::string> flavorLines;
    std::string watermark;
    std::string cardNumber;
    std::string artist;
    std::vector<SimRuling> rulings;
    int rulingsRowForm = 0;         // 0, 1 or 2: which of the three row ids the page uses
    bool variationsListSelf = true; // a single printing: list itself, or an empty variations div

    // Odd page shapes (see namespace slot).
    std::vector<std::pair<std::string, std::string>> extraSpoilerRows; // label and value, after "Type:"
    bool badNameRunsAfter = false; // the text spoiler follows this card with two runs that name no card
    bool typesAfterText = false;
    bool noVariationsDiv = false;
    bool artistWithoutLink = false;
    bool noKnownLabel = false;
    enum class Rulings
    {
        Whole,
        NoContainer,
        NoTable
    } rulingsShape = Rulings::Whole;
    bool flavorOneItalicSpan = false; // "<i>" before the first flavor box, "</i>" after the last
    bool firstRowDecoy = false;
    // What the image handler serves while the picture faults are on (Server::SetPictureFaults).
    enum class Picture
    {
        Jpeg,
        NotFound, // the image handler answers 404
        Empty,    // 200 with no bytes
        NotJpeg,  // 200 with a body that is no picture
    } tessarilPicture = Picture::Jpeg;

    std::vector<SimTranslation> translations; // in the order the language pages list them

    // Alternate image server.
    bool onImageServer = true;
    int imageWidth = 480, imageHeight = 680;
    bool planeOrScheme = false;

    std::string AltArt(int printingId) const; // "1", "2" ... by link order, "" without alternate art
    bool IsSplit() const { return kind == CardKind::Split; }
};

struct SimSet
{
    int index = 0;
    std::string category, code, name, altCode, altName;
    std::vector<SimCard> cards; // text-spoiler order
};

// A row a reader should end with after the text spoiler and the compact spoiler (English, no details).
struct SimExpectedRow
{
    int id = 0;
    std::string name;
    std::string altart;
};

class SimModel
{
public:
    // Built once from the built-in set list; the same data on every run.
    static const SimModel& Get();

    const std::vector<SimSet>& Sets() const { return m_sets; }
    const SimSet* FindSet(const std::string& name) const;
    const SimSet* FindSetByCode(const std::string& code) const;

    // Any id the site knows: a listed card, an alternate-art printing or a translation.
    struct IdInfo
    {
        const SimSet* set = nullptr;
        const SimCard* card = nullptr;
        const SimTranslation* translation = nullptr; // null for English printings
    };
    bool FindId(int id, IdInfo& info) const;

    // Rows of one set after the text spoiler and compact spoiler in English, in grid order. The two "Name:"
    // runs that name no card (see slot::kOddSpoilerRows) are taken to add no row.
    std::vector<SimExpectedRow> ExpectedEnglishRows(const SimSet& set) const;

    // Alternate image server: "<set part>/<name part><ext>" (decoded) to the card and its printing id.
    bool FindImageServerFile(const std::string& relPath, const SimCard*& card, int& printingId) const;

    // Every card text the pages carry as character data, for tests that run them through a normaliser.
    std::vector<std::string> AllSpoilerTexts() const;

    static std::string ImageServerRelPath(const SimSet& set, const SimCard& card, int printingId);

private:
    SimModel();
    std::vector<SimSet> m_sets;
    std::map<int, IdInfo> m_ids;
    std::map<std::string, std::pair<const SimCard*, int>> m_imageFiles;
};

} // namespace tsim
