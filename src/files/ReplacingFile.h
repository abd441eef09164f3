#pragma once
// A file the program writes (a save, an export, a card image or symbol): written beside its target under a
// temporary name and put in the target's place only when it is whole, so that a write that fails (full
// disk, folder gone, killed program) leaves the file it would have replaced as it was, or no file.
#include <QString>
#include <cstdio>

class CReplacingFile
{
public:
    explicit CReplacingFile(const QString& target);
    ~CReplacingFile(); // removes the temporary file unless it was put in place
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Opens the file to write ("wb"); null when the target cannot be written: its folder is missing or
    // not writable, the target is read-only or no file, or its path holds a NUL. A device (not a regular
    // file) is written directly, having no content to lose. Leftover temporary files of the target are
    // removed first.
    FILE* Open();
    // Where the output goes until it is put in place (for writers that open the path themselves).
    const QString& Path() const { return m_temp.isEmpty() ? m_target : m_temp; }
    // Puts the closed, complete output in the target's place; false when that fails.
    bool Commit();

    // The name of a temporary file of the target named targetName: hidden, beside the target and known as
    // its own by the 8 hex digits of tag.
    static QString TemporaryName(const QString& targetName, quint32 tag);

private:
    void Remove();
    void Unlock();

    QString m_target;  // the file that is replaced; a link's own target when the path is a link
    QString m_temp;    // empty when the target is written directly
    int m_lockFd = -1; // holds the temporary file's lock: while it is held, no other save removes the file
    bool m_bCommitted = false;
};
