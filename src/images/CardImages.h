#pragma once
// The Card Images task: every row of the card list into the folder tree of the options.
#include <QString>

class CCardInfo;
class CDownloadJob;

// The worker task of the Card Images command; true when every row was handled.
bool DownloadCardImages(CDownloadJob* pJob);

// The card's file name without extension, by the filename option.
QString GetCardFileBase(const CCardInfo& card, int filenameBits);

// The card's description in the status line and the messages: "set: printed name (altart)".
QString GetCardLabel(const CCardInfo& card);
