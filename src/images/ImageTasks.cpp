/*
 * Binds each download task ID to the function that the download worker runs for it.
 */
#include "images/ImageTasks.h"

#include "download/DownloadJob.h"
#include "images/CardImages.h"
#include "images/SymbolDownload.h"

void RegisterImageTasks()
{
    RegisterDownloadTask(ID_DOWNLOAD_IMAGES, DownloadCardImages);
    RegisterDownloadTask(ID_DOWNLOAD_SETSYMBOLS, DownloadSetSymbols);
    RegisterDownloadTask(ID_DOWNLOAD_MANASYMBOLS, DownloadManaSymbols);
}
