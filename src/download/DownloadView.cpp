/*
 * Builds the download status line and the card-count text, grouping digits with FormatThousands.
 */
#include "download/DownloadView.h"

#include "util/StringUtils.h"

QString DownloadStatusLine(const QString& status, int received, int expected)
{
    // Integer division truncates, so 2,047 bytes shows as 1 KB.
    return status + QStringLiteral(" - ") + FormatThousands(received / 1024) + QLatin1Char('/') +
           FormatThousands(expected / 1024) + QStringLiteral(" KB");
}

QString CardCountText(int count)
{
    return FormatThousands(count) + QStringLiteral(" Cards");
}
