/*
 * Builds, once per process, a fixed simulated card database from the set list CSV. Each row
 * becomes a set, and each set is filled with generated cards whose early slots take special
 * shapes, then with translations. Finally every English printing and translation id is indexed,
 * together with the image server path of each English printing. Generation draws only from
 * generators seeded by a set's position in the list, so every run and machine gets the same cards
 * and ids. SetBuilder does the per-set work and owns the id counters. The lookups, the expected
 * rows and the spoiler texts read the finished model, whose set and card addresses are kept in the
 * indexes.
 */
#include "SimModel.h"

#include "SimRandom.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace tsim
{

// Indexed by language number, 0 being English; Localise and the translation loops use the same
// numbering, with 3 French, 4 German, 7 Korean and 9 Russian.
const char* const kLanguageNames[kLanguageCount] = {
    "English",
    "Chinese Simplified",
    "Chinese Traditional",
    "French",
    "German",
    "Italian",
    "Japanese",
    "Korean",
    "Portuguese",
    "Russian",
    "Spanish",
};
// Same order as kLanguageNames; the only entry that differs is index 8, whose cell text adds a
// region after the language.
const char* const kLanguageCells[kLanguageCount] = {
    "English",
    "Chinese Simplified",
    "Chinese Traditional",
    "French",
    "German",
    "Italian",
    "Japanese",
    "Korean",
    "Portuguese (Brazil)",
    "Russian",
    "Spanish",
};

namespace
{

// A small, fixed generator: the data must be the same on every machine and every run.
struct Rng
{
    // Advanced by SplitMix on every draw. The whole generated model depends on the order of draws,
    // so adding or moving a draw changes every card drawn after it.
    uint64_t state;
    // The seed is scattered by a multiply and an add before the first draw, so neighbouring seeds
    // such as 1 and 2 do not start from neighbouring states.
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() { return SplitMix(state); }
    // Result in 0..n-1, taken as a remainder; n must be above zero. Below(5), for example, picks
    // one of the five colours.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // True for p percent of draws: Percent(0) is never true and Percent(100) always is, which
    // AddTranslations relies on for its 0 case.
    bool Percent(int p) { return Below(100) < p; }
};

// Set list CSV: quoted fields with doubled quotes, CR LF or LF line ends.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    // Rows of fields as the set list holds them. A quote anywhere outside quotes opens a quoted
    // stretch, a doubled quote inside one is a literal quote, and CR is dropped only outside
    // quotes. Example: the line a,"b""c" followed by CR LF gives the row {a, b"c}.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // any marks that the current line has content. Text after the last line end thus still forms a
    // row, while a final line end adds no empty one; an empty line in the middle still gives a row
    // of one empty field.
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (quoted)
        {
            // Tested before the closing case so that two quotes inside a quoted stretch give one
            // quote and keep the field quoted.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"')
            quoted = true, any = true;
        else if (c == ',')
            row.push_back(field), field.clear(), any = true;
        else if (c == '\r')
            continue;
        else if (c == '\n')
        {
            // A line end inside quotes never reaches here, since quoted text takes the first
            // branch, so quoted fields may hold line breaks.
            row.push_back(field), rows.push_back(row);
            row.clear(), field.clear(), any = false;
        }
        else
            field += c, any = true;
    }
    if (any)
        row.push_back(field), rows.push_back(row);
    return rows;
}

// 24 adjectives and 24 nouns; some hold non-ASCII letters, so file names built from card names
// have to go through Transliterate.
const char* const kAdjectives[] = {
    "Ardent", "Brisk", "Cinder", "Dusk",  "Ember", "Frost",  "Gilded", "Hollow",
    "Iron",   "Jade",  "Keen",   "Lumen", "Mire",  "Nimble", "Onyx",   "Pale",
    "Quiet",  "Rust",  "Sable",  "Thorn", "Umber", "Vesper", "Wild",   "Æther",
};
const char* const kNouns[] = {
    "Warden",   "Skiff", "Harrier", "Oracle", "Bastion", "Lancer",  "Drake",    "Sentry",
    "Mystic",   "Golem", "Herald",  "Vandal", "Shaman",  "Tracker", "Colossus", "Wisp",
    "Revenant", "Jötun", "Courier", "Seer",   "Reaver",  "Djinn",   "Marauder", "Déjà Vu",
};
// Both counts are 24, so CardName gives 576 distinct names per set before it repeats.
constexpr int kAdjectiveCount = sizeof(kAdjectives) / sizeof(kAdjectives[0]);
constexpr int kNounCount = sizeof(kNouns) / sizeof(kNouns[0]);

// Picked by index with fixed bounds in Ordinary and Details; those bounds must stay equal to the
// table sizes: 12 subtypes, 10 artists, 4 watermarks, 6 flavor lines and 4 speakers.
const char* const kSubtypes[] = {"Human Knight", "Elf Scout", "Spirit",         "Construct",
                                 "Bird",         "Wolf",      "Merfolk Wizard", "Giant",
                                 "Zombie",       "Elemental", "Goblin Rogue",   "Drake"};
const char* const kArtists[] = {"Ilse Marrow",     "Tomas Quill", "Ada Fenwick", "Rui Okonkwo",
                                "Mara Lindqvist",  "Jun Hale",    "Petra Voss",  "Sol Ibarra",
                                "Noor Achterberg", "Kit Danes"};
const char* const kWatermarks[] = {"Ironclad", "Verdance", "Tideborn", "Ashbound"};
const char* const kFlavor[] = {
    "The wind remembers every name it has carried.",
    "Steel rusts. Oaths do not.",
    "No map shows the road home twice.",
    "It hunts by the sound of doubt.",
    "Old stones, older grudges.",
    "Every lantern in the valley went dark at once.",
};
const char* const kFlavorSpeakers[] = {"Ilsa, keeper of gates", "Captain Vess", "the Quill Archive",
                                       "Brother Oden"};

// One ability: how the text spoiler writes it and how the details page writes it. "{sym:X}" stands for the
// site's symbol image named X.
struct Ability
{
    // The form stored in a card's rules, which the spoiler texts read.
    const char* spoiler;
    // The form stored in textLines for the details page; {sym:X} tokens stay as written here.
    const char* details;
};

// Notations the card-text normaliser has to mend; every set carries each of them once.
const Ability kNotationAbilities[] = {
    {"ocT: Add oG.", "{sym:tap}: Add {sym:G}."},
    {"ooW Prevent the next 1 damage that would be dealt to any target this turn.",
     "{sym:W}: Prevent the next 1 damage that would be dealt to any target this turn."},
    {"o2oR, ocT: This creature deals 2 damage to any target.",
     "{sym:2}{sym:R}, {sym:tap}: This creature deals 2 damage to any target."},
    {"o10: Draw three cards.", "{sym:10}: Draw three cards."},
    {"o20, ocT: You win the game.", "{sym:20}, {sym:tap}: You win the game."},
    {"ooX Put X +1/+1 counters on target creature.", "{sym:X}: Put X +1/+1 counters on target creature."},
    {"{(u/b)}{(u/b)}: Regenerate this creature.", "{sym:UB}{sym:UB}: Regenerate this creature."},
    {"{(w/u): Untap target permanent.", "{sym:WU}: Untap target permanent."},
    {"(2/g): Put a +1/+1 counter on this creature.", "{sym:2G}: Put a +1/+1 counter on this creature."},
    {"{WP}: This creature gets +1/+1 until end of turn. ({(w/p)} can be paid with either oW or 2 life.)",
     "{sym:WP}: This creature gets +1/+1 until end of turn. <i>({sym:WP} can be paid with either {sym:W} or "
     "2 "
     "life.)</i>"},
    {"{R/G}{R/G}: This creature gets +2/+0 until end of turn.",
     "{sym:RG}{sym:RG}: This creature gets +2/+0 until end of turn."},
    {"Spells you cast cost o1 less for each card with p in its mana cost.",
     "Spells you cast cost {sym:1} less for each card with {sym:P} in its mana cost."},
    {"{S}i}: Add one mana of any color.", "{sym:snow}: Add one mana of any color."},
    {"{1}0}, ocT: Each player loses 10 life.", "{sym:10}, {sym:tap}: Each player loses 10 life."},
    {"{o{1/2}}: This creature gets +{1/2}/+{1/2} until end of turn.",
     "{sym:HalfW}: This creature gets +{1/2}/+{1/2} until end of turn."},
    {"{{3}o{1/2}}: Draw a card.", "{sym:3}{sym:HalfW}: Draw a card."},
    {"{o{1/2*R}}: This creature deals {1/2} damage to any target.",
     "{sym:HalfR}: This creature deals {1/2} damage to any target."},
    {"This creature deals X{^2} damage to target creature.",
     "This creature deals X{^2} damage to target creature."},
    {"Its power and toughness are each {Infinity}.", "Its power and toughness are each {sym:Infinity}."},
    {"{1W}, {WW}: Tap target creature.", "{sym:1}{sym:W}, {sym:W}{sym:W}: Tap target creature."},
    {"{1B}{1R}: Destroy target land. {2R}{3R}{4R}: Destroy all lands.",
     "{sym:1}{sym:B}{sym:1}{sym:R}: Destroy target land. {sym:2R}{sym:3}{sym:R}{sym:4}{sym:R}: Destroy all "
     "lands."},
    {"ocT: \xE2\x80\x94 Draw a card, then discard a card.",
     "{sym:tap}: \xE2\x80\x94 Draw a card, then discard a card."},
    {"Landfall \xE2\x80\x94 Whenever a land enters the battlefield under your control, you gain 2 life.",
     "<i>Landfall</i> \xE2\x80\x94 Whenever a land enters the battlefield under your control, you gain 2 "
     "life."},
    {"Trample  (This creature can deal excess combat damage to the player it's attacking.)",
     "Trample <i>(This creature can deal excess combat damage to the player it's attacking.)</i>"},
    {"{(W/U)}: Untap this creature.", "{sym:WU}: Untap this creature."},
    {"Enchanted creature gets +2/+0 as long as you have &amp;lt;5 life.",
     "Enchanted creature gets +2/+0 as long as you have &amp;lt;5 life."},
    {"{2/W}{2/W}: Tap target creature.", "{sym:2W}{sym:2W}: Tap target creature."},
    {"{G/P}: Regenerate this creature.", "{sym:GP}: Regenerate this creature."},
    {"(b/r): This creature gets +1/+0 until end of turn.",
     "{sym:BR}: This creature gets +1/+0 until end of turn."},
    {"{(2/u)}: Scry 1.", "{sym:2U}: Scry 1."},
    {"{(r/p): This creature deals 1 damage to target player.",
     "{sym:RP}: This creature deals 1 damage to target player."},
    {"oU, ocT: Return target creature to its owner's hand.",
     "{sym:U}, {sym:untap}: Return target creature to its owner's hand."},
    {"oB, Sacrifice a creature: Draw a card.", "{sym:B}, Sacrifice a creature: Draw a card."},
};
// 33 entries. Build spreads them over the notation slots, and slot 7 takes index 18, the infinity
// line, as its whole text.
constexpr int kNotationCount = sizeof(kNotationAbilities) / sizeof(kNotationAbilities[0]);

// Drawn for ordinary cards: a land takes one, the other kinds one or two.
const Ability kPlainAbilities[] = {
    {"Flying", "Flying"},
    {"Vigilance", "Vigilance"},
    {"First strike", "First strike"},
    {"Haste", "Haste"},
    {"Deathtouch", "Deathtouch"},
    {"When this creature enters the battlefield, draw a card.",
     "When this creature enters the battlefield, draw a card."},
    {"oWoU, ocT: Tap target creature.", "{sym:W}{sym:U}, {sym:tap}: Tap target creature."},
    {"Reach (This creature can block creatures with flying.)",
     "Reach <i>(This creature can block creatures with flying.)</i>"},
    {"At the beginning of your upkeep, you gain 1 life.",
     "At the beginning of your upkeep, you gain 1 life."},
    {"o1oG: This creature gets +1/+1 until end of turn.",
     "{sym:1}{sym:G}: This creature gets +1/+1 until end of turn."},
    {"Whenever this creature attacks, scry 1.", "Whenever this creature attacks, scry 1."},
    {"Sacrifice this creature: Destroy target artifact.",
     "Sacrifice this creature: Destroy target artifact."},
};
// 12 entries.
constexpr int kPlainCount = sizeof(kPlainAbilities) / sizeof(kPlainAbilities[0]);

// Indexed by the colour drawn in Ordinary (0..4); Cost writes one letter per pip.
const char* const kColors[] = {"W", "U", "B", "R", "G"};

std::string Utf8Of(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Printed names and types in another language: an article for the Latin-script languages, a fixed letter
// mapping into the language's own script for the others.
std::string Localise(const std::string& text, int language)
{
    // Indexed by language. A non-empty entry, at languages 3, 4, 5, 8 and 10, is put in front of
    // the whole text; the other entries are empty.
    static const char* const articles[kLanguageCount] = {"", "", "",   "Le ", "Der ", "Il ",
                                                         "", "", "O ", "",    "El "};
    // A non-zero base selects the letter mapping: each letter becomes the base plus its code
    // modulo 32, so upper and lower case meet. Example for language 9 (base 0x0410): 'A' (65) and
    // 'a' (97) both give 1, so both become U+0411.
    static const char16_t scriptBase[kLanguageCount] = {0,      0x4E00, 0x5100, 0,      0, 0,
                                                        0x30A2, 0xAC00, 0,      0x0410, 0};
    // English has both entries empty and so comes back unchanged. language must lie in
    // 0..kLanguageCount-1, which LocaliseText checks before calling.
    if (scriptBase[language] == 0)
        return articles[language] + text;
    QString out;
    // Works per UTF-16 unit. Spaces, digits and punctuation keep their place, so the shape of the
    // words survives.
    for (QChar c : QString::fromUtf8(text.c_str()))
    {
        if (c.isLetter())
            out += QChar(char16_t(scriptBase[language] + (c.unicode() % 32)));
        else
            out += c;
    }
    return Utf8Of(out);
}

} // namespace

std::string LocaliseText(const std::string& text, int language)
{
    // The fold marker "//" between split halves, language 0 and out-of-range languages all pass
    // through unchanged.
    if (text == "//" || language <= 0 || language >= kLanguageCount)
        return text;
    // An empty text localises to empty under a script and to the article under an article
    // language, so its size tells the two kinds apart.
    if (Localise("", language).size() > 0) // an article: the markup stays as it is
        return Localise(text, language);
    // A script: only the character data between tags, comments, entities and symbol tokens is mapped.
    std::string out, run;
    // run gathers character data until markup starts. It is localised as a whole and flushed
    // before each piece of markup is copied verbatim.
    for (size_t i = 0; i < text.size();)
    {
        size_t close = std::string::npos, after = 0;
        // Markup is an HTML comment up to -->, a tag opened by < followed by a letter or /, a
        // {sym:...} token up to }, or an entity from & to the next ;. A < followed by another <,
        // as in <<stop>>, is not a tag, so those brackets go into run and stay as they are, being
        // no letters.
        if (text.compare(i, 4, "<!--") == 0)
            close = text.find("-->", i), after = 3;
        else if (text[i] == '<' && i + 1 < text.size() &&
                 (((text[i + 1] | 0x20) >= 'a' && (text[i + 1] | 0x20) <= 'z') || text[i + 1] == '/'))
            close = text.find('>', i), after = 1;
        else if (text.compare(i, 5, "{sym:") == 0)
            close = text.find('}', i), after = 1;
        else if (text[i] == '&')
            close = text.find(';', i), after = 1;
        // With no terminator further on, the opening character counts as ordinary text and the
        // scan moves on by one character.
        if (close == std::string::npos)
        {
            run += text[i++];
            continue;
        }
        out += Localise(run, language);
        run.clear();
        // Copies from the opener through the terminator; after is the terminator's length, so i
        // lands just past it. Example: at <i> the search finds the > two characters on, after is
        // 1, and three characters are copied.
        out.append(text, i, close + after - i);
        i = close + after;
    }
    // The text after the last markup is flushed here; an empty run maps to empty under a script.
    return out + Localise(run, language);
}

namespace
{

// The one place where ability details become text lines; they are returned as written.
std::string Expand(const char* details)
{
    return details; // symbol tokens are expanded when the page is written
}

// Fills one set. Build generates its cards in slot order, takes ids from nextId, takes the ids of
// printings in other sets from nextForeignId, and reads only names and codes from earlier and
// neighbour.
struct SetBuilder
{
    // The set being filled; Build appends to its cards.
    SimSet& set;
    Rng rng;
    // Next id for this set's English cards, printings and translations. The constructor starts it
    // at (index + 1) * 100000 + 1, so sets keep apart as long as each hands out fewer than 100000
    // ids.
    int nextId;
    // Ids of printings credited to other sets, starting at 1900000000 + index * 100000. They land
    // only in otherPrintings and are never put in m_ids.
    int nextForeignId;
    // Copies of the sets before this one, holding only name and code; empty for the first set,
    // whose cards then list no reprints.
    const std::vector<SimSet>& earlier;
    const SimSet& neighbour; // another set of the list, for a printing of another set

    int NewId() { return nextId++; }

    // Name for slot i: adjective i % 24 and noun (i / 24 + set.index) % 24. Example: i 25 in set 2
    // gives adjective 1 and noun 3, Brisk Oracle. The map is one to one below 576. Build asks for
    // size to size + 4 for extra names, which stay below 576 because no set exceeds 400 cards, so
    // these never match a card's own name.
    std::string CardName(int i) const
    {
        const int a = i % kAdjectiveCount;
        const int n = (i / kAdjectiveCount + set.index) % kNounCount;
        return std::string(kAdjectives[a]) + " " + kNouns[n];
    }

    // Generic count, then one colour letter per pip: Cost(1, 2, 2) is 2UU, and a generic of 0
    // writes no digit.
    std::string Cost(int colour, int generic, int pips)
    {
        std::string c;
        if (generic > 0)
            c += std::to_string(generic);
        for (int k = 0; k < pips; ++k)
            c += kColors[colour];
        return c;
    }

    // The set-and-rarity value of the spoiler: first this set, then, for a quarter of eligible
    // cards, one or two earlier sets with random rarities. Each earlier set named also pushes a
    // foreign id into others, so the list in the value and others stay in step.
    std::string SetRarityValue(const std::string& rarityWord,
                               std::vector<std::pair<std::string, int>>& others, bool reprints)
    {
        std::string value = set.name + " " + rarityWord;
        if (reprints && !earlier.empty() && rng.Percent(25))
        {
            const int n = 1 + rng.Below(2);
            for (int k = 0; k < n; ++k)
            {
                const SimSet& o = earlier[rng.Below(static_cast<int>(earlier.size()))];
                static const char* const rar[] = {"Common", "Uncommon", "Rare", "Mythic Rare"};
                value += ", " + o.name + " " + rar[rng.Below(4)];
                others.push_back({o.code, nextForeignId++});
            }
        }
        return value;
    }

    // One printing per language 1..10, skipped with a missingPercent chance and doubled with a 4%
    // chance, each taking a fresh id. With missingPercent 0 every language appears at least once,
    // which Build's case for card 0 needs.
    void AddTranslations(SimCard& card, int missingPercent)
    {
        for (int lang = 1; lang < kLanguageCount; ++lang)
        {
            if (rng.Percent(missingPercent))
                continue;
            const int count = rng.Percent(4) ? 2 : 1;
            for (int k = 0; k < count; ++k)
            {
                SimTranslation t;
                t.id = NewId();
                t.language = lang;
                t.hasImage = !rng.Percent(5);
                // Printed name and type come from the English name and type line. Build calls this
                // only in its second pass, after Details has filled typeLine.
                t.printedName = Localise(card.name, lang);
                t.printedType = Localise(card.typeLine, lang);
                card.translations.push_back(t);
            }
        }
    }

    // Random details-page fields for a card whose type is final. The card number is the 1-based
    // slot, the type line falls back to the type, and flavor, watermark, rulings and the two
    // page-shape fields are drawn. Build overrides some of these afterwards for slots whose page
    // shape is fixed.
    void Details(SimCard& card, int cardNumber)
    {
        card.cardNumber = std::to_string(cardNumber);
        card.artist = kArtists[rng.Below(10)];
        if (card.typeLine.empty())
            card.typeLine = card.type;
        if (rng.Percent(30))
        {
            card.flavorLines.push_back(std::string("<i>") + kFlavor[rng.Below(6)] + "</i>");
            if (rng.Percent(50))
                card.flavorLines.push_back(std::string("<i>\xE2\x80\x94") + kFlavorSpeakers[rng.Below(4)] +
                                           "</i>");
        }
        if (rng.Percent(8))
            card.watermark = std::string("<i>") + kWatermarks[rng.Below(4)] + "</i>";
        // 70% get no rulings and the rest one to three. Dates stay within day 28, so every month
        // can have them.
        const int rulings = rng.Percent(70) ? 0 : 1 + rng.Below(3);
        for (int k = 0; k < rulings; ++k)
        {
            SimRuling r;
            r.date = std::to_string(1 + rng.Below(12)) + "/" + std::to_string(1 + rng.Below(28)) + "/" +
                     std::to_string(2004 + rng.Below(10));
            static const char* const texts[] = {
                "This ability can be activated only once each turn.",
                "If the target becomes illegal, the ability does nothing.\r\nNo player gains life.",
                "You may pay {sym:tap} even if this creature came under your control this turn.",
                "Counters stay on the creature if it changes zones? No: it enters as a new object.",
            };
            r.html = texts[rng.Below(4)];
            card.rulings.push_back(r);
        }
        card.rulingsRowForm = rng.Below(3);
        card.variationsListSelf = rng.Percent(60);
    }

    // An ordinary card built from a random template.
    SimCard Ordinary(int i)
    {
        // Every slot, special or not, first makes an ordinary card here, so each slot takes these
        // draws and an id from NewId.
        SimCard c;
        c.id = NewId();
        c.name = CardName(i);
        c.nameCell = c.name;
        const int colour = rng.Below(5);
        // Kinds 0-5 are creatures (six in ten), then one each for instant, enchantment, artifact
        // and land.
        const int kind = rng.Below(10);
        // Weighted by repetition: three in seven Common, two Uncommon, one Rare and one Mythic
        // Rare.
        static const char* const rarities[] = {"Common",   "Common", "Common",     "Uncommon",
                                               "Uncommon", "Rare",   "Mythic Rare"};
        std::string rarityWord = rarities[rng.Below(7)];
        if (kind <= 5) // creature
        {
            c.cost = Cost(colour, rng.Below(5), 1 + rng.Below(2));
            c.type = std::string("Creature  \xE2\x80\x94 ") + kSubtypes[rng.Below(12)];
            c.powTgh = "(" + std::to_string(rng.Below(7)) + "/" + std::to_string(1 + rng.Below(6)) + ")";
        }
        else if (kind == 6)
        {
            c.cost = Cost(colour, rng.Below(3), 1);
            c.type = "Instant";
        }
        else if (kind == 7)
        {
            c.cost = Cost(colour, 1 + rng.Below(4), 1);
            c.type = "Enchantment";
        }
        else if (kind == 8)
        {
            c.cost = std::to_string(1 + rng.Below(6));
            c.type = "Artifact";
        }
        else
        {
            // A land has no cost, an empty colour and the rarity word Land; Build turns that back
            // to Uncommon when a slot makes the card something else.
            c.type = "Land";
            rarityWord = "Land";
            c.color = "";
        }
        const int abilities = c.type == "Land" ? 1 : 1 + rng.Below(2);
        for (int k = 0; k < abilities; ++k)
        {
            const Ability& a = kPlainAbilities[rng.Below(kPlainCount)];
            c.textLines.push_back(Expand(a.details));
            // Spoiler rules are joined with CR LF, while the details lines get one entry per
            // ability.
            c.rules += (k ? "\r\n" : "") + std::string(a.spoiler);
        }
        c.setRarity = SetRarityValue(rarityWord, c.otherPrintings, true);
        // Only the short rarity turns Mythic Rare into Mythic; setRarity keeps the full word.
        c.rarity = rarityWord == "Mythic Rare" ? "Mythic" : rarityWord;
        return c;
    }

    struct Half
    {
        // The cost, type and rules of one half, as Build's brace-built arguments give them.
        std::string cost, type, rules;
    };
    // A split card of halves a and b; its details-page text lines stay the caller's. The card's type line
    // is its first half's.
    static void SetSplit(SimCard& c, const std::string& a, const std::string& b, const Half& first,
                         const Half& second)
    {
        // Example: halves Ardent Warden and X give the name Ardent Warden // X, the first row cell
        // Ardent Warden // X (Ardent Warden) and a second cell ending in (X); faceName holds the
        // second half's name.
        c.kind = CardKind::Split;
        c.name = a + " // " + b;
        c.faceName = b;
        c.nameCell = c.name + " (" + a + ")";
        c.cost = first.cost;
        c.type = first.type;
        c.powTgh.clear();
        c.rules = first.rules;
        c.second.nameCell = c.name + " (" + b + ")";
        c.second.cost = second.cost;
        c.second.type = second.type;
        c.second.rules = second.rules;
        c.typeLine = first.type;
    }

    // Replaces the card's abilities rather than adding to them.
    void SetAbility(SimCard& c, const Ability& a)
    {
        c.rules = a.spoiler;
        c.textLines = {Expand(a.details)};
    }

    // Each slot reshapes its ordinary card. Then come, in order, the land rarity fix, the spread
    // of notations, the plane and scheme tail, the details and the overrides made after them.
    // Translations follow in a second pass. A set smaller than a slot index simply lacks that
    // shape.
    void Build(int size, bool planes)
    {
        std::vector<SimCard>& cards = set.cards;
        for (int i = 0; i < size; ++i)
        {
            SimCard c = Ordinary(i);
            switch (i)
            {
            case 0:
            { // split card, printed twice in French and German
                // The second half's name, CardName(size), belongs to no card of the set; the
                // second id is the card's only other English printing.
                const std::string b = CardName(size);
                SetSplit(c, CardName(i), b, {"1W", "Instant", "Tap target creature."},
                         {"2R", "Instant", "This deals 3 damage to target creature."});
                // Details lines list the first half's rules, the fold marker, then the second
                // half's name, cost tokens, type and rules.
                c.textLines = {c.rules, "//", b, "{sym:2}{sym:R}", "Instant", c.second.rules};
                c.printings = {c.id, NewId()};
                break;
            }
            case 1:
            { // flip card
                // The flipped face takes a name from beyond the set's own slots.
                const std::string face = CardName(size + 1) + " Ascendant";
                c.kind = CardKind::Flip;
                c.faceName = face;
                c.cost = "1U";
                c.type = std::string("Creature  \xE2\x80\x94 Human Wizard");
                c.powTgh = "(1/1)";
                c.rules =
                    "ocT: Draw a card. Then if you have seven or more cards in hand, flip this creature.";
                c.textLines = {
                    "{sym:tap}: Draw a card. Then if you have seven or more cards in hand, flip this "
                    "creature."};
                c.second.nameCell = c.name + " (" + face + ")";
                c.second.cost = "1U";
                c.second.type = std::string("Legendary Creature  \xE2\x80\x94 Human Wizard");
                c.second.powTgh = "(3/3)";
                c.second.rules = "You have no maximum hand size.";
                break;
            }
            case 2:
            case 3:
            { // the two names whose parentheses belong to the name
                c.kind = CardKind::ExemptName;
                c.name = CardName(i) + (i == 2 ? " (Big Grumpy Giant)" : " (Not the Second Legacy One)");
                c.nameCell = c.name;
                break;
            }
            case 4:
            { // "XX" prefix: listed under the name before the parenthesis
                c.kind = CardKind::XXName;
                // The cell puts XX first and adds a parenthesised name from beyond the set's
                // slots, while name stays the plain card name.
                c.nameCell = "XX" + c.name + " (" + CardName(size + 2) + ")";
                break;
            }
            case 5:
            { // loyalty instead of power and toughness
                c.cost = "2BB";
                c.type = std::string("Planeswalker  \xE2\x80\x94 Vess");
                c.powTgh.clear();
                c.loyalty = "(4)";
                c.rules = "+1: Each opponent loses 1 life.\r\n-3: Destroy target creature.";
                c.textLines = {"+1: Each opponent loses 1 life.", "\xE2\x88\x92"
                                                                  "3: Destroy target creature."};
                // Fixed Mythic with no reprints, so the loyalty card's rarity never varies.
                c.setRarity = set.name + " Mythic Rare";
                c.rarity = "Mythic";
                c.otherPrintings.clear();
                break;
            }
            case 6:
            { // half power and toughness, half-white cost
                c.cost = "500";
                c.type = std::string("Creature  \xE2\x80\x94 Gremlin");
                c.powTgh = "({1/2}/{1/2})";
                break;
            }
            case 7:
            { // star power and toughness, infinity
                c.type = std::string("Creature  \xE2\x80\x94 Avatar");
                c.powTgh = "(*/*)";
                SetAbility(c, kNotationAbilities[18]);
                break;
            }
            case slot::kAltACardC:
            case slot::kAltCardB:
            case slot::kAltABCard:
            case slot::kOwnLinkMissing:
            case slot::kAltABCCard:
            { // alternate art: A, card, C / card, B / A, B, card / A, B / A, B, C, card
                // printings lists the English printings in alternate-art order, and own's position
                // gives its number through AltArt. Slot 8 puts own second of three and slot 9
                // first of two. kOwnLinkMissing leaves own out, so ExpectedEnglishRows adds it
                // after the others. The last two branches put it fourth of four and third of
                // three.
                const int own = c.id;
                if (i == 8)
                    c.printings = {NewId(), own, NewId()};
                else if (i == 9)
                    c.printings = {own, NewId()};
                else if (i == slot::kOwnLinkMissing)
                    c.printings = {NewId(), NewId()};
                else if (i == slot::kAltABCCard)
                    c.printings = {NewId(), NewId(), NewId(), own};
                else
                    c.printings = {NewId(), NewId(), own};
                c.type = "Basic Land";
                c.cost.clear();
                c.powTgh.clear();
                c.rules = "ocT: Add oG.";
                c.textLines = {"{sym:tap}: Add {sym:G}."};
                c.setRarity = set.name + " Land";
                c.rarity = "Land";
                c.otherPrintings.clear();
                if (i == slot::kAltCardB)
                { // the compact spoiler links it between the two printings of this set
                    // Names the next set of the list in the value and records a foreign id for it,
                    // like the reprints SetRarityValue adds.
                    c.setRarity += ", " + neighbour.name + " Land";
                    c.otherPrintings.push_back({neighbour.code, nextForeignId++});
                }
                break;
            }
            case 11:
            case 12:
            { // a two-faced card: each face has its own id and row
                c.kind = i == 11 ? CardKind::TwoFacedFront : CardKind::TwoFacedBack;
                c.type = std::string("Creature  \xE2\x80\x94 Human Werewolf");
                if (i == 11)
                {
                    c.cost = "2G";
                    c.powTgh = "(2/2)";
                    c.rules =
                        "At the beginning of each upkeep, if no spells were cast last turn, transform this.";
                }
                else
                {
                    c.cost.clear();
                    c.color = "Green";
                    c.powTgh = "(4/4)";
                    c.rules = "Trample";
                    // Links the faces both ways. Slot 11 was pushed in the previous iteration, so
                    // cards[11] exists whenever slot 12 is built.
                    cards[11].otherFaceId = c.id;
                    c.otherFaceId = cards[11].id;
                }
                c.textLines = {Expand(c.rules.c_str())};
                break;
            }
            case 16:
            { // an italic reminder that runs over two line boxes
                c.rules = "Ward o2 (Whenever this creature becomes the target of a spell, counter it unless "
                          "its controller pays o2.)";
                c.textLines = {"Ward {sym:2} <i>(Whenever this creature becomes the target of a spell,",
                               "counter it unless its controller pays {sym:2}.)</i>"};
                break;
            }
            case 17: // a closing tag with no italic open
                c.flavorLines = {"Steel bends.</i> Will does not.</i>"};
                break;
            case 18: // "<" right before a closing tag
                c.flavorLines = {"<i>Every arrow on the old maps points the same way: <</i>"};
                break;
            case 19: // "<<" quotation marks
                c.flavorLines = {"<i><<Hold the line!>> \xE2\x80\x94"
                                 "Captain Vess</i>"};
                break;
            case 20:
                c.rules = "Whenever an opponent says <<stop>>, tap target creature.";
                c.textLines = {"Whenever an opponent says <<stop>>, tap target creature."};
                break;
            case slot::kOrphanFace:
            { // listed as its face alone: no card of the table has its id
                c.kind = CardKind::OrphanFace;
                c.faceName = c.name;
                c.nameCell = CardName(size + 3) + " (" + c.name + ")";
                break;
            }
            case slot::kOddSpoilerRows:
                c.extraSpoilerRows = {{"Hand/Life:", "(+1/-2)"}};
                c.setRarity = "Promotional Rare"; // names no set
                c.rarity.clear();
                c.otherPrintings.clear();
                c.badNameRunsAfter = true;
                c.tessarilPicture = SimCard::Picture::NotFound;
                break;
            case slot::kSecondSplit:
            {
                const std::string b = CardName(size + 4);
                SetSplit(c, CardName(i), b, {"G", "Sorcery", "Search your library for a basic land card."},
                         {"3G", "Instant", "Untap all lands you control."});
                c.textLines = {c.rules, "//", b, "{sym:3}{sym:G}", "Instant", c.second.rules};
                c.typesAfterText = true;
                break;
            }
            case slot::kNoVariationsDiv:
                c.noVariationsDiv = true;
                c.artistWithoutLink = true;
                c.tessarilPicture = SimCard::Picture::Empty;
                break;
            case slot::kShortFold:
                c.type = "Sorcery";
                c.cost = "1U";
                c.powTgh.clear();
                c.rules = "Target player draws a card.\r\n//\r\nDraw a card.";
                c.textLines = {"Target player draws a card.", "//", "Draw a card."};
                c.tessarilPicture = SimCard::Picture::NotJpeg;
                break;
            case slot::kNoKnownLabel:
                c.noKnownLabel = true;
                c.imageWidth = 480;
                c.imageHeight = 700;
                break;
            case slot::kStrayOpen:
                c.rules = "Flying\r\nWhenever this creature attacks, scry 1.";
                c.textLines = {"<!-- old markup: <i> -->Flying", "Whenever this creature attacks, scry 1."};
                break;
            case slot::kFirstRowDecoy:
                c.firstRowDecoy = true;
                break;
            default:
                break;
            }
            // A slot that kept the ordinary card's Land rarity but changed its type gets Uncommon
            // instead. The replace counts on setRarity starting with the set name and " Land" (5
            // characters): Alpha Land, Beta Rare becomes Alpha Uncommon, Beta Rare.
            if (i < slot::kFirstNotation && c.rarity == "Land" && c.type != "Land" && c.type != "Basic Land")
            {
                c.setRarity.replace(set.name.size(), 5, " Uncommon");
                c.rarity = "Uncommon";
            }
            // Every notation the normaliser mends appears in every set; small sets carry several per card.
            const int notationSlots = std::min(kNotationCount, size - 4 - slot::kFirstNotation);
            if (i >= slot::kFirstNotation && i < slot::kFirstNotation + notationSlots)
            {
                std::string rules;
                std::vector<std::string> lines;
                for (int k = i - slot::kFirstNotation; k < kNotationCount; k += notationSlots)
                {
                    rules += (rules.empty() ? "" : "\r\n") + std::string(kNotationAbilities[k].spoiler);
                    lines.push_back(Expand(kNotationAbilities[k].details));
                }
                // Half the notation cards that already have rules keep their ordinary abilities
                // after the notations.
                if (!c.rules.empty() && rng.Percent(50))
                {
                    rules += "\r\n" + c.rules;
                    lines.insert(lines.end(), c.textLines.begin(), c.textLines.end());
                }
                c.rules = rules;
                c.textLines = lines;
            }
            // Overrides whatever the slot made of the last four cards in the three plane sets: two
            // planes in landscape sizes, then a scheme and an ongoing scheme in portrait sizes.
            if (planes && i >= size - 4)
            {
                // Planes and schemes come from the image server in the sizes of the crop table.
                static const int sizes[4][2] = {{1490, 1040}, {445, 311}, {1040, 1490}, {300, 429}};
                const int k = i - (size - 4);
                c.planeOrScheme = true;
                c.imageWidth = sizes[k][0];
                c.imageHeight = sizes[k][1];
                c.cost.clear();
                c.powTgh.clear();
                // kNouns[3] and kNouns[4] name the two planes.
                c.type = k < 2 ? std::string("Plane  \xE2\x80\x94 ") + kNouns[k + 3]
                               : (k == 2 ? "Scheme" : "Ongoing Scheme");
                c.rules = k < 2 ? "Whenever you roll chaos, draw a card."
                                : "When you set this scheme in motion, "
                                  "each opponent discards a card.";
                c.textLines = {c.rules};
                c.setRarity = set.name + " Common";
                c.rarity = "Common";
                c.otherPrintings.clear();
            }
            // A card without alternate art lists only itself.
            if (c.printings.empty())
                c.printings = {c.id};
            Details(c, i + 1);
            // A split card is numbered like 1a, replacing the plain number Details gave.
            if (c.kind == CardKind::Split)
                c.cardNumber = std::to_string(i + 1) + "a";
            // Cards before the notation slots are always on the image server; later ones are left
            // off when their id divides by 23, as 100050 does.
            c.onImageServer = c.id % 23 != 0 || i < slot::kFirstNotation;
            switch (i)
            { // shapes of the details page that the random details must not undo
            case slot::kNoVariationsDiv:
                c.variationsListSelf = true;
                break;
            case slot::kRulingsNoContainer:
            case slot::kRulingsNoTable:
                // Keeps at least one ruling so the shape has something to show, even when Details
                // drew none.
                if (c.rulings.empty())
                    c.rulings.push_back({"6/1/2009", "This ability triggers only once."});
                c.rulingsShape =
                    i == slot::kRulingsNoTable ? SimCard::Rulings::NoTable : SimCard::Rulings::NoContainer;
                break;
            case slot::kStrayOpen: // nothing may close the stray "<i>"
                c.flavorLines.clear();
                c.watermark.clear();
                break;
            case slot::kItalicSpanTwoBreaks:
                c.flavorLines = {"The first line,", "the second,", "and the third."};
                c.flavorOneItalicSpan = true;
                break;
            default:
                break;
            }
            cards.push_back(std::move(c));
        }

        // Translations, after every English id is given.
        const bool special = set.category == "Special Sets";
        // Runs after the whole card loop, so translation ids come after every English id of the
        // set and every type line is final.
        for (int i = 0; i < size; ++i)
        {
            SimCard& c = cards[i];
            if (i == 13) // many printings per language: the language table runs over three pages
            {
                // Four printings for each of the ten languages, 40 in all, with no random draws.
                for (int lang = 1; lang < kLanguageCount; ++lang)
                    for (int k = 0; k < 4; ++k)
                    {
                        SimTranslation t;
                        t.id = NewId();
                        t.language = lang;
                        t.printedName = Localise(c.name, lang);
                        t.printedType = Localise(c.typeLine, lang);
                        c.translations.push_back(t);
                    }
            }
            else if (i == 14) // never translated
                continue;
            else if (i == slot::kTwoFacedFront || i == slot::kTwoFacedBack)
            { // one printing per language, so each face's translated page pairs with the other face's
                for (int lang = 1; lang < kLanguageCount; ++lang)
                {
                    SimTranslation t;
                    t.id = NewId();
                    t.language = lang;
                    t.printedName = Localise(c.name, lang);
                    t.printedType = Localise(c.typeLine, lang);
                    c.translations.push_back(t);
                }
            }
            else if (i == 0)
            {
                AddTranslations(c, 0);
                // AddTranslations with 0 missing gives every language a printing, so find_if
                // always finds the first French or German one, and the second goes right after it.
                for (int lang : {3, 4}) // French and German printed twice
                {
                    SimTranslation t;
                    t.id = NewId();
                    t.language = lang;
                    t.printedName = Localise(c.name, lang);
                    t.printedType = Localise(c.typeLine, lang);
                    auto at = std::find_if(c.translations.begin(), c.translations.end(),
                                           [&](const SimTranslation& x) { return x.language == lang; });
                    c.translations.insert(at + 1, t);
                }
            }
            else if (i == 15) // some languages missing, the French printing has no picture
            {
                AddTranslations(c, 0);
                // Korean (7) and Russian (9) are removed after drawing, so this card takes the
                // same draws as a card that keeps them.
                std::erase_if(c.translations,
                              [](const SimTranslation& t) { return t.language == 7 || t.language == 9; });
                for (SimTranslation& t : c.translations)
                    t.hasImage = t.language != 3;
            }
            else
                AddTranslations(c, special ? 45 : 6);
            // French printings quote with the site's "<<" ">>" in their flavor text (see the details page).
        }
    }
};

} // namespace

// The 1-based position of printingId among the printings, as text: with printings {A, own, C},
// AltArt(own) is 2. It is empty for a single printing, a split card or an id that is not listed,
// so such names carry no number in image paths or expected rows.
std::string SimCard::AltArt(int printingId) const
{
    if (printings.size() < 2 || kind == CardKind::Split) // a split card is never numbered
        return {};
    for (size_t k = 0; k < printings.size(); ++k)
        if (printings[k] == printingId)
            return std::to_string(k + 1);
    return {};
}

// Built on the first call. When the constructor throws because the set list cannot be read, a
// later call tries again, as C++ does for a local static whose construction threw.
const SimModel& SimModel::Get()
{
    static const SimModel model;
    return model;
}

SimModel::SimModel()
{
    // KESTRELON_SETLIST_CSV is also pasted into the error message, so it has to be a string
    // literal.
    QFile file(QStringLiteral(KESTRELON_SETLIST_CSV));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the set list " KESTRELON_SETLIST_CSV);
    const auto rows = ReadCsv(file.readAll().toStdString());
    for (const auto& row : rows)
    {
        // Rows with fewer than three fields, blank lines among them, are not sets and take no
        // index.
        if (row.size() < 3)
            continue;
        SimSet s;
        s.index = static_cast<int>(m_sets.size());
        s.category = row[0];
        s.code = row[1];
        s.name = row[2];
        // A missing or empty fourth or fifth field falls back to the code or the name.
        s.altCode = row.size() > 3 && !row[3].empty() ? row[3] : row[1];
        s.altName = row.size() > 4 && !row[4].empty() ? row[4] : row[2];
        m_sets.push_back(s);
    }
    for (SimSet& s : m_sets)
    {
        // Sizes draw from their own generator, seeded with index + 1, kept apart from the
        // builder's.
        Rng rng(static_cast<uint64_t>(s.index) + 1);
        int size;
        // Core sets get 250 to 400 cards, expansions 150 to 400, and other categories 60 to 250 (a
        // draw of 40 to 250 raised to at least 60). The set with kEmptySetCode gets none.
        if (s.code == kEmptySetCode)
            size = 0;
        else if (s.code == "WA1")
            size = 60; // the newest set, selected on a first start: small for quick runs
        else if (s.category == "Core Sets")
            size = 250 + rng.Below(151);
        else if (s.category == "Expansions")
            size = 150 + rng.Below(251);
        else
            size = std::max(60, 40 + rng.Below(211)); // room for every shape
        // Reprints name earlier sets; only their names and codes are read.
        std::vector<SimSet> earlier;
        for (int k = 0; k < s.index; ++k)
        {
            SimSet e;
            e.name = m_sets[k].name;
            e.code = m_sets[k].code;
            earlier.push_back(e);
        }
        // The next set in list order, wrapping to the first; with a single set it is the set
        // itself. Only its name and code are read, and the first loop has filled those for every
        // set.
        const SimSet& neighbour = m_sets[(static_cast<size_t>(s.index) + 1) % m_sets.size()];
        // Fields in declaration order: set, card generator, first English id, first foreign id,
        // earlier sets, neighbour.
        SetBuilder builder{s,
                           Rng(static_cast<uint64_t>(s.index) * 7919 + 17),
                           (s.index + 1) * 100000 + 1,
                           1900000000 + s.index * 100000,
                           earlier,
                           neighbour};
        // Only WW1, WW2 and CWD end with plane and scheme cards.
        builder.Build(size, s.code == "WW1" || s.code == "WW2" || s.code == "CWD");
    }
    // Indexing waits until every set is built. The maps keep addresses of sets, cards and
    // translations, which stay valid only while m_sets and the card vectors are left unchanged.
    for (const SimSet& s : m_sets)
        for (const SimCard& c : s.cards)
        {
            // English ids are the printings, plus the card's own id when it is not among them, as
            // with kOwnLinkMissing.
            std::vector<int> english = c.printings;
            if (std::find(english.begin(), english.end(), c.id) == english.end())
                english.push_back(c.id);
            for (int p : english)
            {
                m_ids[p] = IdInfo{&s, &c, nullptr};
                // Each English printing has its own path, numbered by AltArt when the card has
                // several; a path built twice keeps the last card.
                m_imageFiles[ImageServerRelPath(s, c, p)] = {&c, p};
            }
            for (const SimTranslation& t : c.translations)
                m_ids[t.id] = IdInfo{&s, &c, &t};
        }
}

// Linear scan, first exact name match; null when there is none.
const SimSet* SimModel::FindSet(const std::string& name) const
{
    for (const SimSet& s : m_sets)
        if (s.name == name)
            return &s;
    return nullptr;
}

const SimSet* SimModel::FindSetByCode(const std::string& code) const
{
    for (const SimSet& s : m_sets)
        if (s.code == code)
            return &s;
    return nullptr;
}

// On a miss, info is left as it was.
bool SimModel::FindId(int id, IdInfo& info) const
{
    auto it = m_ids.find(id);
    if (it == m_ids.end())
        return false;
    info = it->second;
    return true;
}

// The English rows a set's table should give, in card order. A card gives one row, or for several
// printings one row per printing with its number, plus an unnumbered row for its own id when that
// is not among them. Example: printings {A, own, C} give rows A 1, own 2 and C 3. Orphan faces
// come after all the others.
std::vector<SimExpectedRow> SimModel::ExpectedEnglishRows(const SimSet& set) const
{
    std::vector<SimExpectedRow> rows, faces;
    for (const SimCard& c : set.cards)
    {
        if (c.kind == CardKind::OrphanFace) // held back with the other faces, added after the table
        {
            faces.push_back({c.id, c.name, {}});
            continue;
        }
        if (c.printings.size() < 2 || c.kind == CardKind::Split)
        {
            rows.push_back({c.id, c.name, {}});
            continue;
        }
        for (int p : c.printings)
            rows.push_back({p, c.name, c.AltArt(p)});
        if (std::find(c.printings.begin(), c.printings.end(), c.id) == c.printings.end())
            rows.push_back({c.id, c.name, {}}); // its printings go in front of it
    }
    rows.insert(rows.end(), faces.begin(), faces.end());
    return rows;
}

namespace
{
// Drops the characters reserved in Windows file names and the line breaks: A: B? becomes A B.
std::string Sanitize(std::string s)
{
    std::string out;
    for (char c : s)
        if (std::string_view("\\/:*?\"<>|\r\n").find(c) == std::string_view::npos)
            out += c;
    return out;
}

// Replacements are applied in table order to the whole name. " // " is removed, so A // B becomes
// AB, and " token card" is removed. U+2014 becomes a hyphen and the listed accented letters lose
// their marks: Jötun gives Jotun, Déjà Vu gives Deja Vu and Æther gives Aether.
std::string Transliterate(const std::string& name)
{
    QString s = QString::fromUtf8(name.c_str());
    static const char16_t* const table[][2] = {
        {u" // ", u""},     {u" token card", u""}, {u"\u2014", u"-"}, {u"\u00AE", u"r"}, {u"\u00E6", u"ae"},
        {u"\u00C6", u"Ae"}, {u"\u00E0", u"a"},     {u"\u00E1", u"a"}, {u"\u00E2", u"a"}, {u"\u00E9", u"e"},
        {u"\u00ED", u"i"},  {u"\u00F6", u"o"},     {u"\u00FA", u"u"}, {u"\u00FB", u"u"},
    };
    for (const auto& row : table)
        s.replace(QString::fromUtf16(row[0]), QString::fromUtf16(row[1]));
    return Utf8Of(s);
}
} // namespace

// Path below the image server root: the sanitized set name, then the transliterated, sanitized
// card name with its alternate-art number. Example: the second of three printings of Ardent Warden
// gives Set/Ardent Warden2.full.jpg; planes and schemes end in .jpg alone.
std::string SimModel::ImageServerRelPath(const SimSet& set, const SimCard& card, int printingId)
{
    return Sanitize(set.name) + "/" + Sanitize(Transliterate(card.name + card.AltArt(printingId))) +
           (card.planeOrScheme ? ".jpg" : ".full.jpg");
}

// A card marked off the image server answers as missing even though its path is known; on false,
// card and printingId are left as they were.
bool SimModel::FindImageServerFile(const std::string& relPath, const SimCard*& card, int& printingId) const
{
    auto it = m_imageFiles.find(relPath);
    if (it == m_imageFiles.end() || !it->second.first->onImageServer)
        return false;
    card = it->second.first;
    printingId = it->second.second;
    return true;
}

// Every non-empty spoiler field of every card, the second half's fields included, in set and card
// order; empty fields are skipped, so the number of texts varies from card to card.
std::vector<std::string> SimModel::AllSpoilerTexts() const
{
    std::vector<std::string> texts;
    for (const SimSet& s : m_sets)
        for (const SimCard& c : s.cards)
            for (const std::string* t :
                 {&c.nameCell, &c.cost, &c.color, &c.type, &c.powTgh, &c.loyalty, &c.rules, &c.setRarity,
                  &c.second.nameCell, &c.second.cost, &c.second.type, &c.second.powTgh, &c.second.rules})
                if (!t->empty())
                    texts.push_back(*t);
    return texts;
}

} // namespace tsim
