/*
 * Builds a card from an id and optional name, rules and sets, with fixed cost, color, type, set,
 * rarity, power and toughness; an empty name becomes "Card " plus the id, so id "7" gives "Card
 * 7".
 */
#pragma once
// Small helpers shared by the card list tests.
#include "cards/CardInfo.h"

inline CCardInfo MakeCard(const QString& id, const QString& name = QString(),
                          const QString& rules = QString(), const QString& sets = QString())
{
    CCardInfo card(id, name.isEmpty() ? QStringLiteral("Card ") + id : name, QStringLiteral("{1}{W}"),
                   QStringLiteral("White"), QStringLiteral("Creature"), QStringLiteral("Alpha"),
                   QStringLiteral("Common"), QStringLiteral("1"), QStringLiteral("2"), rules, sets);
    return card;
}
