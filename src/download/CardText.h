#pragma once
// Card text out of the site's pages: the normaliser for mana notations and the site's known text faults,
// the text of an element with its symbol images, and query parameters of links.
#include <QString>
#include <QStringList>
#include <string>

class CXmlNode;
class CXmlString;
class CDownloadJob;

// UTF-8 page text into card text: decodes the five XML entities once more, trims white space and applies
// the fixed replacement table in order.
QString NormalizeCardText(const char* utf8);
inline QString NormalizeCardText(const std::string& utf8)
{
    return NormalizeCardText(utf8.c_str());
}
// A node's name or text, without a copy first.
QString NormalizeCardText(const CXmlString& utf8);

// The UTF-8 text of a node and everything below it, each symbol image as its braced symbol text (through
// the job's symbol list) and "\r\n" after each div. Meant for NormalizeCardText.
std::string GetNodeText(const CDownloadJob* pJob, const CXmlNode* pNode);
std::string GetNodeText(const QStringList& symbols, const QStringList& symbolNames, const CXmlNode* pNode);

// The value behind the first "name=" in the URL, up to the next "&"; not percent-decoded. Empty when absent.
QString GetUrlParam(const char* url, const char* name);
