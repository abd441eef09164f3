#pragma once
// _wfopen on a QString path. Reading opens only regular files (a folder or a named pipe is refused at
// once instead of reading nothing or blocking); writing refuses folders and named pipes. A path holding a NUL
// names no file (errno EINVAL).
#include <QString>
#include <cstdio>

namespace platform
{
// The system would see such a path cut at its NUL, which names another file: it names none.
bool PathHoldsNul(const QString& path);

// mode as for fopen: "r", "rb", "w", "wb", "a", "r+", "w+b", ...; returns nullptr on failure.
FILE* OpenFile(const QString& path, const char* mode);
} // namespace platform
