#pragma once
// The step every site page of a job takes: the status line, the request, the page read into records on the
// worker, and the records applied to the cards in one batch.
#include <QString>
#include <functional>

class CCardList;
class CDownloadJob;
class CXmlNode;

struct PageStep
{
    // What the page is about: a set by its name, or a card by its id, whose name the step reads from the
    // card list in the hand-over that shows the status. The name leads the status line and follows the
    // message of an element the page lacks.
    QString name;
    const QString* pCardId = nullptr;
    QString status; // follows the name in the status line, such as " Text Spoiler"
    QString url;
    // Reads the parsed page on the worker and gives the message of the first element the page lacks, or
    // an empty text when it has them all. It may apply changes itself that must stand even when it then
    // reports a missing element.
    std::function<QString(const CXmlNode* pRoot)> read;
    // Applies what read found to the cards (IDownloadView::ChangeCards); none for a page that changes
    // no card by itself.
    std::function<void(CCardList&)> apply;
};

// Shows the status, fetches and parses the page, reads it, then either shows the missing element's message
// followed by the name (OK, no icon) and fails, or applies the records. False also when the page could not
// be had (DownloadPage has said why).
bool RunPageStep(CDownloadJob* pJob, PageStep& step);
