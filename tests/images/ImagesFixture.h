#pragma once
// Shared pieces of the image tests: the simulator reached through the proxy, a view of the tests' own,
// a scratch folder, jobs built as the main window builds them, and small file helpers.
#include "SimJpegShapes.h"
#include "TessarilSim.h"
#include "common/RecordingView.h"
#include "common/WorkerFixture.h"
#include "download/DownloadFixture.h"
#include "download/DownloadJob.h"
#include "images/JpegDecode.h"
#include "util/HttpClient.h"

#include <FreeImage.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

// Readable texts and paths in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace imgtest
{
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below root, as paths relative to it.
inline std::set<QString> FilesBelow(const QString& root)
{
    std::set<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        files.insert(base.relativeFilePath(it.next()));
    return files;
}

inline QSize JpegSize(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    FIMEMORY* mem = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                         DWORD(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, mem, 0);
    FreeImage_CloseMemory(mem);
    if (!dib)
        return {};
    const QSize size(int(FreeImage_GetWidth(dib)), int(FreeImage_GetHeight(dib)));
    FreeImage_Unload(dib);
    return size;
}
// A picture of noise IMAGE_MAX_SIDE pixels a side at quality 100 without subsampling: about 49 MB that
// take seconds to decode. Made once per test program.
inline const std::string& HugePicture()
{
    static const std::string bytes = tsim::EncodeJpeg({.width = int(IMAGE_MAX_SIDE),
                                                       .height = int(IMAGE_MAX_SIDE),
                                                       .quality = 100,
                                                       .progressive = true,
                                                       .full444 = true,
                                                       .pixels = tsim::JpegPixels::Noise});
    return bytes;
}

// One simulator per suite; each test starts with no faults, no bodies and no log.
class ImagesTest : public WorkerFixture<RecordingView, dltest::SimSuiteTest>
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        s_server->ClearFaults();
        s_server->ClearBodies();
        s_server->ClearRequests();
        GetHttpClient()->m_bCancel.store(false);
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
    }
    void TearDown() override
    {
        GetHttpClient()->Close();
        WorkerFixture::TearDown();
    }

    // A job as StartDownload fills it for the image and symbol commands.
    CDownloadJob* MakeJob(unsigned command, int source, int format, int subfolder, int filename,
                          const QString& folder = QString())
    {
        const SetListFile sets = ReadSetListFile();
        auto* job = new CDownloadJob;
        job->m_pDlg = &m_view;
        job->m_nImageSource = source;
        job->m_nImageFormat = format;
        job->m_nSubfolder = subfolder;
        job->m_nFilename = filename;
        job->m_nSymbolSize = 7;
        job->m_setCategories = sets.categories;
        job->m_setCodes = sets.codes;
        job->m_setNames = sets.names;
        job->m_setAltCodes = sets.altCodes;
        job->m_setAltNames = sets.altNames;
        job->m_nSet = int(sets.names.size()) - 1;
        job->m_nCommand = command;
        job->m_strFolder = folder.isEmpty() ? m_root : folder;
        return job;
    }

    // Requests whose path with query contains part.
    int Requested(const std::string& part) const
    {
        int n = 0;
        for (const tsim::LoggedRequest& r : s_server->Requests())
            n += r.path.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const tsim::LoggedRequest& r : s_server->Requests())
            paths.push_back(r.path);
        return paths;
    }

    QString Path(const QString& rel) const { return m_root + QLatin1Char('/') + rel; }

    dltest::ProxyScope m_proxy{s_server->ProxyUrl()};
    RecordingView& m_view = *m_dlg;
    QTemporaryDir m_dir;
    QString m_root;
};

// Ids and names of the simulator's data, for cards the tests put in the grid by hand.
inline const tsim::SimSet& SimSetByCode(const std::string& code)
{
    return *tsim::SimModel::Get().FindSetByCode(code);
}
} // namespace imgtest
