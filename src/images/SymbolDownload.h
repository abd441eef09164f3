#pragma once
// The Set Symbols and Mana Symbols tasks: GIF symbols from the Tessaril image handler in every selected
// size.
#include <QString>
#include <vector>

class CDownloadJob;

struct SymbolSizeTarget
{
    QString m_size;   // "small", "medium" or "large"
    QString m_folder; // the size folder, ending with a separator
};

// One target per selected size, its folder made first; false as soon as a folder cannot be made.
bool GetSymbolSizeTargets(CDownloadJob* pJob, std::vector<SymbolSizeTarget>& targets);

bool DownloadSetSymbols(CDownloadJob* pJob);
bool DownloadManaSymbols(CDownloadJob* pJob);

// The four rarities of one set in one size.
bool DownloadSetSymbol(CDownloadJob* pJob, const QString& folder, const QString& setName,
                       const QString& setCode, const QString& size);
// One mana symbol in one size.
bool DownloadManaSymbol(CDownloadJob* pJob, const QString& folder, const QString& fileName,
                        const QString& imageName, const QString& size);
