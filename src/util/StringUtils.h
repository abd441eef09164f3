#pragma once
// Text conversions shared by every subsystem: UTF-8 <-> UTF-16, XML escaping, URL encoding,
// thousands separators and splitting.
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

// UTF-8 bytes up to the first NUL into UTF-16; malformed bytes become U+FFFD and a byte-order mark is kept.
QString Utf8ToString(const char* utf8);
QString Utf8ToString(const std::string& utf8);
// UTF-16 up to the first NUL into UTF-8 bytes; an unpaired surrogate becomes U+FFFD.
std::string StringToUtf8(const QString& text);
// The same two conversions of the whole text: a NUL is a character like any other, not the end.
QString Utf8ToStringWhole(std::string_view utf8);
std::string StringToUtf8Whole(QStringView text);

// Appends the UTF-8 bytes of the character that starts at p[i] (of n units) and moves i past a surrogate
// pair; an unpaired surrogate becomes U+FFFD, as the Windows converter writes it.
void AppendUtf8(std::string& out, const char16_t* p, qsizetype n, qsizetype& i);

// Every occurrence of from, left to right, replaced by to, in one pass (QString::replace with many matches
// is not linear in the Qt we build on). An empty from changes nothing.
QString ReplaceAll(const QString& text, QStringView from, QStringView to);

QString XmlEscape(QString text);
QString XmlUnescape(QString text);

// Query values of the site ("+" for a space) and path pieces of the image server ("%20").
// Units below U+0100 follow the form rules; a character at U+0100 or above is written as the
// percent-encoded bytes of its UTF-8 form so that it reaches the server unchanged.
QString UrlEncodeForm(const QString& text);
QString UrlEncode(const QString& text);

QString FormatThousands(int n);

// Every delimiter character ends a piece; a delimiter at the very end gives no empty last piece.
QStringList SplitString(QString text, const QString& delimiters);

// The integer value that _wtoi reads: leading white space, a sign, digits up to the first non-digit,
// saturated at INT_MAX / INT_MIN; no digits give 0.
int StrToInt(const QString& text);

// Trims the characters Windows counts as white space (independent of the locale).
QString TrimWhiteSpace(const QString& text);
bool IsWhiteSpace(QChar c);

// CString::Left / Mid semantics: a negative count gives an empty string, a negative first counts as 0.
QString StrLeft(const QString& text, qsizetype count);
QString StrMid(const QString& text, qsizetype first);
QString StrMid(const QString& text, qsizetype first, qsizetype count);
