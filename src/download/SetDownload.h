#pragma once
// The Card Database task: per set the text spoiler into the card list, then the set's page steps.
#include <QString>

class CDownloadJob;

// The task of the Card Database command: one set, or with "And all Sets After" every set from the
// selected one on. False at the first set that fails.
bool DownloadCardDatabase(CDownloadJob* pJob);

// One set: its text spoiler, then the page steps over its own cards. bDriveTotal: the set is the whole
// job and moves the total bar by its own steps.
bool DownloadSet(CDownloadJob* pJob, const QString& setName, bool bDriveTotal);
