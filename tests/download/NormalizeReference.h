#pragma once
// The card-text normaliser written the plain way: decode, trim, then each of the 140 replacements as one
// whole pass over the text, in order. NormalizeCardText must give exactly this result; the tests, the
// fuzzer and the benchmark compare the two.
#include "util/StringUtils.h"

#include <QString>

namespace reference
{

struct ReplacementRow
{
    const char16_t* from;
    const char16_t* to;
};

inline constexpr ReplacementRow kNormalizeRows[] = {
    {u"\r\n", u"\n"},                                           // 1
    {u"\u2014", u"-"},                                          // 2
    {u"  ", u" "},                                              // 3
    {u"{S}i}", u"{S}"},                                         // 4
    {u"{1}0}", u"{10}"},                                        // 5
    {u"{1}1}", u"{11}"},                                        // 6
    {u"{1}2}", u"{12}"},                                        // 7
    {u"{1}3}", u"{13}"},                                        // 8
    {u"{1}4}", u"{14}"},                                        // 9
    {u"{1}5}", u"{15}"},                                        // 10
    {u"{1}6}", u"{16}"},                                        // 11
    {u"{1}7}", u"{17}"},                                        // 12
    {u"{1}8}", u"{18}"},                                        // 13
    {u"{1}9}", u"{19}"},                                        // 14
    {u"{2}0}", u"{20}"},                                        // 15
    {u"{(w/u)}", u"{(W/U)}"},                                   // 16
    {u"{(u/b)}", u"{(U/B)}"},                                   // 17
    {u"{(b/r)}", u"{(B/R)}"},                                   // 18
    {u"{(r/g)}", u"{(R/G)}"},                                   // 19
    {u"{(g/w)}", u"{(G/W)}"},                                   // 20
    {u"{(w/b)}", u"{(W/B)}"},                                   // 21
    {u"{(u/r)}", u"{(U/R)}"},                                   // 22
    {u"{(b/g)}", u"{(B/G)}"},                                   // 23
    {u"{(r/w)}", u"{(R/W)}"},                                   // 24
    {u"{(g/u)}", u"{(G/U)}"},                                   // 25
    {u"{(2/w)}", u"{(2/W)}"},                                   // 26
    {u"{(2/u)}", u"{(2/U)}"},                                   // 27
    {u"{(2/b)}", u"{(2/B)}"},                                   // 28
    {u"{(2/r)}", u"{(2/R)}"},                                   // 29
    {u"{(2/g)}", u"{(2/G)}"},                                   // 30
    {u"{(w/p)}", u"{(W/P)}"},                                   // 31
    {u"{(u/p)}", u"{(U/P)}"},                                   // 32
    {u"{(b/p)}", u"{(B/P)}"},                                   // 33
    {u"{(r/p)}", u"{(R/P)}"},                                   // 34
    {u"{(g/p)}", u"{(G/P)}"},                                   // 35
    {u"{(w/u)", u"{(W/U)}"},                                    // 36
    {u"{(u/b)", u"{(U/B)}"},                                    // 37
    {u"{(b/r)", u"{(B/R)}"},                                    // 38
    {u"{(r/g)", u"{(R/G)}"},                                    // 39
    {u"{(g/w)", u"{(G/W)}"},                                    // 40
    {u"{(w/b)", u"{(W/B)}"},                                    // 41
    {u"{(u/r)", u"{(U/R)}"},                                    // 42
    {u"{(b/g)", u"{(B/G)}"},                                    // 43
    {u"{(r/w)", u"{(R/W)}"},                                    // 44
    {u"{(g/u)", u"{(G/U)}"},                                    // 45
    {u"{(2/w)", u"{(2/W)}"},                                    // 46
    {u"{(2/u)", u"{(2/U)}"},                                    // 47
    {u"{(2/b)", u"{(2/B)}"},                                    // 48
    {u"{(2/r)", u"{(2/R)}"},                                    // 49
    {u"{(2/g)", u"{(2/G)}"},                                    // 50
    {u"{(w/p)", u"{(W/P)}"},                                    // 51
    {u"{(u/p)", u"{(U/P)}"},                                    // 52
    {u"{(b/p)", u"{(B/P)}"},                                    // 53
    {u"{(r/p)", u"{(R/P)}"},                                    // 54
    {u"{(g/p)", u"{(G/P)}"},                                    // 55
    {u"with p in its mana cost", u"with {P} in its mana cost"}, // 56
    {u"ooW", u"{W}:"},                                          // 57
    {u"ooU", u"{U}:"},                                          // 58
    {u"ooB", u"{B}:"},                                          // 59
    {u"ooR", u"{R}:"},                                          // 60
    {u"ooG", u"{G}:"},                                          // 61
    {u"ooX", u"{X}:"},                                          // 62
    {u"oW", u"{W}"},                                            // 63
    {u"oU", u"{U}"},                                            // 64
    {u"oB", u"{B}"},                                            // 65
    {u"oR", u"{R}"},                                            // 66
    {u"oG", u"{G}"},                                            // 67
    {u"o10", u"{10}"},                                          // 68
    {u"o0", u"{0}"},                                            // 69
    {u"o1", u"{1}"},                                            // 70
    {u"o2", u"{2}"},                                            // 71
    {u"o3", u"{3}"},                                            // 72
    {u"o4", u"{4}"},                                            // 73
    {u"o5", u"{5}"},                                            // 74
    {u"o6", u"{6}"},                                            // 75
    {u"o7", u"{7}"},                                            // 76
    {u"o8", u"{8}"},                                            // 77
    {u"o9", u"{9}"},                                            // 78
    {u"oX", u"{X}"},                                            // 79
    {u"ocT", u"{T}"},                                           // 80
    {u"{2}0", u"{20}"},                                         // 81
    {u"(w/u)", u"{(W/U)}"},                                     // 82
    {u"(u/b)", u"{(U/B)}"},                                     // 83
    {u"(b/r)", u"{(B/R)}"},                                     // 84
    {u"(r/g)", u"{(R/G)}"},                                     // 85
    {u"(g/w)", u"{(G/W)}"},                                     // 86
    {u"(w/b)", u"{(W/B)}"},                                     // 87
    {u"(u/r)", u"{(U/R)}"},                                     // 88
    {u"(b/g)", u"{(B/G)}"},                                     // 89
    {u"(r/w)", u"{(R/W)}"},                                     // 90
    {u"(g/u)", u"{(G/U)}"},                                     // 91
    {u"(2/w)", u"{(2/W)}"},                                     // 92
    {u"(2/u)", u"{(2/U)}"},                                     // 93
    {u"(2/b)", u"{(2/B)}"},                                     // 94
    {u"(2/r)", u"{(2/R)}"},                                     // 95
    {u"(2/g)", u"{(2/G)}"},                                     // 96
    {u"(w/p)", u"{(W/P)}"},                                     // 97
    {u"(u/p)", u"{(U/P)}"},                                     // 98
    {u"(b/p)", u"{(B/P)}"},                                     // 99
    {u"(r/p)", u"{(R/P)}"},                                     // 100
    {u"(g/p)", u"{(G/P)}"},                                     // 101
    {u"{WP}", u"{(W/P)}"},                                      // 102
    {u"{UP}", u"{(U/P)}"},                                      // 103
    {u"{BP}", u"{(B/P)}"},                                      // 104
    {u"{RP}", u"{(R/P)}"},                                      // 105
    {u"{GP}", u"{(G/P)}"},                                      // 106
    {u"{W/U}", u"{(W/U)}"},                                     // 107
    {u"{U/B}", u"{(U/B)}"},                                     // 108
    {u"{B/R}", u"{(B/R)}"},                                     // 109
    {u"{R/G}", u"{(R/G)}"},                                     // 110
    {u"{G/W}", u"{(G/W)}"},                                     // 111
    {u"{W/B}", u"{(W/B)}"},                                     // 112
    {u"{U/R}", u"{(U/R)}"},                                     // 113
    {u"{B/G}", u"{(B/G)}"},                                     // 114
    {u"{R/W}", u"{(R/W)}"},                                     // 115
    {u"{G/U}", u"{(G/U)}"},                                     // 116
    {u"{2/W}", u"{(2/W)}"},                                     // 117
    {u"{2/U}", u"{(2/U)}"},                                     // 118
    {u"{2/B}", u"{(2/B)}"},                                     // 119
    {u"{2/R}", u"{(2/R)}"},                                     // 120
    {u"{2/G}", u"{(2/G)}"},                                     // 121
    {u"{W/P}", u"{(W/P)}"},                                     // 122
    {u"{U/P}", u"{(U/P)}"},                                     // 123
    {u"{B/P}", u"{(B/P)}"},                                     // 124
    {u"{R/P}", u"{(R/P)}"},                                     // 125
    {u"{G/P}", u"{(G/P)}"},                                     // 126
    {u"{o{1/2}}", u"{\u00BD}"},                                 // 127
    {u"{{3}o{1/2}}", u"{3}{\u00BD}"},                           // 128
    {u"{o{1/2*R}}", u"{HalfR}"},                                // 129
    {u"{1/2}", u"\u00BD"},                                      // 130
    {u"{^2}", u"\u00B2"},                                       // 131
    {u"{Infinity}", u"{\u221E}"},                               // 132
    {u"{1W}", u"{1}{W}"},                                       // 133
    {u"{WW}", u"{W}{W}"},                                       // 134
    {u"{1B}", u"{1}{B}"},                                       // 135
    {u"{1R}", u"{1}{R}"},                                       // 136
    {u"{2R}", u"{2}{R}"},                                       // 137
    {u"{3R}", u"{3}{R}"},                                       // 138
    {u"{4R}", u"{4}{R}"},                                       // 139
    {u": -", u":"},                                             // 140
};

inline qsizetype Length(const char16_t* s)
{
    return qsizetype(std::char_traits<char16_t>::length(s));
}

inline QString NormalizeCardText(const char* utf8)
{
    QString text = Utf8ToString(utf8);
    text = XmlUnescape(text);
    text = TrimWhiteSpace(text);
    for (const ReplacementRow& row : kNormalizeRows)
        text.replace(reinterpret_cast<const QChar*>(row.from), Length(row.from),
                     reinterpret_cast<const QChar*>(row.to), Length(row.to));
    return text;
}

} // namespace reference
