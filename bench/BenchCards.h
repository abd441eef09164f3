/*
 * Builds benchmark cards from a card index and a seeded generator. Words strings random entries of
 * kWords, Paragraphs joins one to maxLines such strings, and MakeCard fills every CCardInfo field
 * from these and from the index. Each helper draws from the shared generator, so the same seed and
 * the same order of calls give the same cards.
 */
#pragma once
// Cards of realistic lengths for the benchmarks: names, types, several-line rules, flavor texts and
// rulings from a small word list (with a few non-ASCII words), details on every other card.
#include "cards/CardInfo.h"

#include <QStringList>
#include <random>

namespace bench
{
inline const char* const kWords[] = {"storm", "ancient", "guardian", "of",     "the",   "crimson",
                                     "vale",  "whisper", "iron",     "drake",  "sun",   "shadow",
                                     "bloom", "ward",    "ember",    "tide",   "Élan",  "Ætherborn",
                                     "forge", "spirit",  "wild",     "keeper", "night", "lantern"};

inline QString Words(std::mt19937& rng, int minLength, int maxLength)
{
    const int length = std::uniform_int_distribution<int>(minLength, maxLength)(rng);
    QString text;
    // The length is only a lower bound, so the text can overshoot by one word. For example, with
    // length 8, "storm" has 5 characters, so " ancient" is added and the result has 13.
    while (text.size() < length)
    {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        // The words are decoded as UTF-8 so that "Élan" and "Ætherborn" become proper non-ASCII
        // characters.
        text += QString::fromUtf8(kWords[rng() % (sizeof kWords / sizeof *kWords)]);
    }
    return text;
}

// Card texts of realistic lengths; some rules, flavor texts and rulings run over several lines.
inline QString Paragraphs(std::mt19937& rng, int maxLines, int minLength, int maxLength)
{
    const int lines = std::uniform_int_distribution<int>(1, maxLines)(rng);
    QStringList parts;
    for (int i = 0; i < lines; ++i)
        parts << Words(rng, minLength, maxLength) + QStringLiteral(", \"quoted\" {2}{U}.");
    return parts.join(QLatin1Char('\n'));
}

inline CCardInfo MakeCard(std::mt19937& rng, int index)
{
    QString f[CARD_FIELD_COUNT];
    f[FIELD_ID] = QString::number(100000 + index);
    f[FIELD_LANG] = QStringLiteral("English");
    f[FIELD_NAME] = Words(rng, 8, 24);
    // Index 0 and every 17th card after it get an alt-art mark.
    f[FIELD_ALTART] = index % 17 == 0 ? QStringLiteral("2") : QString();
    f[FIELD_COST] = QStringLiteral("{%1}{U}{B}").arg(index % 7);
    f[FIELD_COLOR] = QStringLiteral("Blue/Black");
    f[FIELD_TYPE] = QStringLiteral("Creature — ") + Words(rng, 6, 18);
    f[FIELD_SET] = QStringLiteral("Set %1").arg(index % 108);
    f[FIELD_RARITY] = QStringLiteral("Rare");
    f[FIELD_POWER] = QString::number(index % 6);
    f[FIELD_TOUGHNESS] = QString::number(index % 5 + 1);
    f[FIELD_RULES] = Paragraphs(rng, 3, 40, 140);
    // Only even indices draw flavor, artist and rulings text. Which cards come before a card
    // therefore changes the words that card gets.
    if (index % 2 == 0)
    {
        f[FIELD_PRINTEDNAME] = f[FIELD_NAME];
        f[FIELD_PRINTEDTYPE] = f[FIELD_TYPE];
        f[FIELD_PRINTEDRULES] = f[FIELD_RULES];
        f[FIELD_FLAVOR] = Paragraphs(rng, 2, 20, 90);
        f[FIELD_CARDNUM] = QString::number(index % 300 + 1);
        f[FIELD_ARTIST] = Words(rng, 8, 20);
        f[FIELD_RULINGS] = Paragraphs(rng, 4, 60, 200);
    }
    f[FIELD_WATERMARK] = index % 9 == 0 ? QStringLiteral("Guild") : QString();
    f[FIELD_SETS] = QStringLiteral("Set A, Set B, Set %1").arg(index % 108);
    CCardInfo card;
    for (int i = 0; i < CARD_FIELD_COUNT; ++i)
        card.m_fields[i] = f[i];
    // This runs after all fields are copied in.
    card.BuildDisplay();
    return card;
}
} // namespace bench
