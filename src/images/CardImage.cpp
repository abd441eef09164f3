#include "images/CardImage.h"

#include "KestrelonConfig.h"
#include "cards/CardInfo.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "images/ImageFile.h"
#include "images/ImageOptions.h"
#include "images/ImagePaths.h"
#include "images/JpegDecode.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/Md5.h"
#include "util/StringUtils.h"

#include <FreeImage.h>
#include <cstring>
#include <memory>

const unsigned char g_PlaceholderDigest[16] = KESTRELON_PLACEHOLDER_DIGEST;

namespace
{
// Pixels cut from each edge of a picture to make its Full.
constexpr int FULL_BORDER = 6;

struct CropRow
{
    unsigned width, height;
    CropRect rect;
};

// Crop rectangles by the Full's exact size; every other size takes the last one.
constexpr CropRow kCropTable[] = {
    {1490, 1040, {135, 138, 1355, 683}}, {1040, 1490, {135, 165, 905, 965}}, {480, 680, {32, 72, 450, 377}},
    {445, 311, {41, 42, 404, 204}},      {433, 299, {35, 36, 398, 198}},     {300, 429, {40, 50, 260, 280}},
    {288, 417, {34, 44, 254, 274}},
};
constexpr CropRect kDefaultCrop = {14, 32, 197, 165};

void ShowCardMessage(const char* text, const QString& labelOrPath)
{
    platform::MessageBox(QString::fromLatin1(text) + labelOrPath, MB_OK);
}

CBitmap CutFull(FIBITMAP* picture)
{
    const int width = int(FreeImage_GetWidth(picture));
    const int height = int(FreeImage_GetHeight(picture));
    return CBitmap(
        FreeImage_Copy(picture, FULL_BORDER, FULL_BORDER, width - FULL_BORDER, height - FULL_BORDER));
}

bool DigestIsPlaceholder(const QByteArray& bytes)
{
    unsigned char digest[16];
    MD5Digest(bytes.constData(), uint32_t(bytes.size()), digest);
    return std::memcmp(digest, g_PlaceholderDigest, sizeof digest) == 0;
}
} // namespace

QString ImageServerBaseUrl()
{
    return QStringLiteral("http://") + QStringLiteral(KESTRELON_IMAGE_HOST);
}

QString ImageServerDomain()
{
    return QStringLiteral(KESTRELON_IMAGE_HOST);
}

bool IsPlaneOrScheme(const CCardInfo& card)
{
    const QString type = card.m_fields[FIELD_TYPE];
    return type.startsWith(QStringLiteral("Plane - ")) || type == QStringLiteral("Scheme") ||
           type == QStringLiteral("Ongoing Scheme");
}

CropRect GetCropRect(unsigned width, unsigned height)
{
    for (const CropRow& row : kCropTable)
        if (row.width == width && row.height == height)
            return row.rect;
    return kDefaultCrop;
}

CardImagePlan PlanCardImage(const CDownloadJob* pJob, const CCardInfo& card, const QString& originalsFolder,
                            const QString& fullsFolder, const QString& cropsFolder, const QString& fileBase)
{
    CardImagePlan plan;
    plan.imageServer = pJob->m_nImageSource == IMAGESOURCE_ALTERNATE;
    plan.planeOrScheme = IsPlaneOrScheme(card);
    plan.keptPlane = plan.planeOrScheme && (pJob->m_nFilename & FILENAME_KEEP_ORIGINALS);
    const int formats = pJob->m_nImageFormat;

    const QString jpg = QStringLiteral(".jpg");
    plan.originalPath = originalsFolder + fileBase + jpg;
    plan.fullPath =
        fullsFolder + fileBase +
        ((pJob->m_nFilename & FILENAME_FULL_SUFFIX) && !plan.keptPlane ? QStringLiteral(".full.jpg") : jpg);
    plan.cropPath = cropsFolder + fileBase + jpg;

    if (!plan.imageServer)
    {
        if (ImagePathExists(plan.originalPath))
            plan.originalOnDisk = true;
        else if (formats & IMAGEFORMAT_ORIGINALS)
            plan.writeOriginal = plan.download = true;
    }
    if (ImagePathExists(plan.fullPath))
        plan.fullOnDisk = true;
    else if (formats & IMAGEFORMAT_FULLS)
    {
        plan.writeFull = true;
        (plan.originalOnDisk ? plan.loadOriginal : plan.download) = true;
    }
    if (ImagePathExists(plan.cropPath))
        plan.cropOnDisk = true;
    else if (formats & IMAGEFORMAT_CROPS)
    {
        plan.writeCrop = true;
        if (plan.originalOnDisk)
            plan.loadOriginal = true;
        else if (plan.imageServer && plan.fullOnDisk)
            plan.loadFull = true;
        else
            plan.download = true;
    }
    return plan;
}

int DownloadCardImage(CDownloadJob* pJob, const CCardInfo& card, const QString& cardLabel,
                      const QString& originalsFolder, const QString& fullsFolder, const QString& cropsFolder,
                      const QString& fileBase, CBitmap& crop)
{
    const CardImagePlan plan = PlanCardImage(pJob, card, originalsFolder, fullsFolder, cropsFolder, fileBase);
    std::unique_ptr<QByteArray> bytes;
    if (plan.download)
    {
        pJob->m_pDlg->SetStatusText(cardLabel + QStringLiteral(" Image"));
        if (!plan.imageServer)
        {
            const QString url = TessarilBaseUrl() + QStringLiteral("/Handlers/Image.ashx?multiverseid=") +
                                card.m_fields[FIELD_ID] + QStringLiteral("&type=card");
            if (DownloadBytes(url, pJob, bytes, TessarilDomain()) != 200)
                return CARDIMAGE_FAILED;
        }
        else
        {
            QString setPart = card.m_fields[FIELD_SET];
            SanitizeFileName(setPart);
            const QString url = ImageServerBaseUrl() + QStringLiteral("/ruv/cards/") + UrlEncode(setPart) +
                                QLatin1Char('/') + UrlEncode(ImageServerName(card)) +
                                (plan.planeOrScheme ? QStringLiteral(".jpg") : QStringLiteral(".full.jpg"));
            const int status = DownloadBytes(url, pJob, bytes, ImageServerDomain());
            if (status == 404)
                return CARDIMAGE_MISSING;
            if (status != 200)
                return CARDIMAGE_FAILED;
        }
    }
    return MakeCardRenditions(plan, cardLabel, std::move(bytes), crop);
}

namespace
{
// The course of one card's renditions: every decode's outcome is taken in one place, and every write starts
// only while the job is not cancelled. Each call gives false when the card ends there, its message shown:
// the card then gives CARDIMAGE_FAILED.
class CRenditions
{
public:
    CRenditions(const QString& cardLabel, const CardStepObserver& beforeStep)
        : m_label(cardLabel), m_beforeStep(beforeStep), m_cancel(GetHttpClient()->m_bCancel)
    {
    }

    // Decodes downloaded bytes; a picture that does not decode ends the card.
    bool Decode(const QByteArray& bytes, CBitmap& dib)
    {
        Step(CardStep::Decode);
        return Take(DecodeJpeg(bytes.constData(), size_t(bytes.size()), &m_cancel), dib,
                    "Failed to decode image for card: ", m_label);
    }

    // Decodes a file on disk. One that does not decode ends the card when a rendition needs it, and is
    // passed over silently otherwise.
    bool Load(const QString& path, bool needed, CBitmap& dib)
    {
        Step(CardStep::Decode);
        return Take(LoadJpegFile(path, GetHttpClient()->m_nBodyLimit, &m_cancel), dib,
                    needed ? "Unable to load file: " : nullptr, path);
    }

    // Whether the step's write may start: not once the job is cancelled, which ends the card as a cancel
    // between cards does. Called right before each write, after the cut it writes, so that a cancel that
    // comes at any moment before a write starts keeps that write and the later ones from starting.
    bool MayStart(CardStep step)
    {
        Step(step);
        if (!m_cancel.load())
            return true;
        ShowDownloadCanceled();
        return false;
    }

private:
    void Step(CardStep step)
    {
        if (m_beforeStep)
            m_beforeStep(step);
    }

    // A decode's outcome: the picture, or nothing (a refused picture no rendition needs: refusedText is
    // null), or the card's end: a cancel as a cancel between cards, no memory as a task that runs out of
    // memory, a refused picture with refusedText.
    bool Take(JpegDecoded decoded, CBitmap& dib, const char* refusedText, const QString& labelOrPath)
    {
        switch (decoded.outcome)
        {
        case JpegOutcome::Decoded:
            dib = std::move(decoded.dib);
            return true;
        case JpegOutcome::Canceled:
            ShowDownloadCanceled();
            return false;
        case JpegOutcome::OutOfMemory:
            ShowOutOfMemory();
            return false;
        case JpegOutcome::Refused:
            break;
        }
        if (refusedText)
            ShowCardMessage(refusedText, labelOrPath);
        return !refusedText;
    }

    const QString& m_label;
    const CardStepObserver& m_beforeStep;
    const CCancelFlag& m_cancel;
};
} // namespace

int MakeCardRenditions(const CardImagePlan& plan, const QString& cardLabel, std::unique_ptr<QByteArray> bytes,
                       CBitmap& crop, const CardStepObserver& beforeStep)
{
    CRenditions card(cardLabel, beforeStep);

    // Bytes are kept while they may still be written unchanged as the Full.
    CBitmap full;
    if (plan.download && bytes->isEmpty())
    {
        ShowCardMessage("No image data at all for card: ", cardLabel);
        return CARDIMAGE_FAILED;
    }
    if (!plan.imageServer)
    {
        // The Tessaril site.
        CBitmap picture;
        if (plan.download)
        {
            if (DigestIsPlaceholder(*bytes))
                return CARDIMAGE_PLACEHOLDER;
            if (!card.Decode(*bytes, picture))
                return CARDIMAGE_FAILED;
        }
        else if (plan.originalOnDisk && !card.Load(plan.originalPath, plan.loadOriginal, picture))
            return CARDIMAGE_FAILED;
        // Written only once the bytes have decoded.
        if (plan.writeOriginal)
        {
            if (!card.MayStart(CardStep::Original))
                return CARDIMAGE_FAILED;
            if (!WriteImageBytes(plan.originalPath, bytes->constData(), size_t(bytes->size())))
                return CARDIMAGE_FAILED;
        }

        if (picture)
        {
            if (plan.keptPlane)
                full = std::move(picture);
            else
            {
                bytes.reset();
                full = CutFull(picture.get());
                picture.reset();
                if (!full)
                {
                    ShowCardMessage("Failed to create Full size image for card: ", cardLabel);
                    return CARDIMAGE_FAILED;
                }
            }
        }
        else if (plan.fullOnDisk && !card.Load(plan.fullPath, false, full))
            return CARDIMAGE_FAILED;
    }
    else if (plan.download)
    {
        // The alternate image server.
        CBitmap picture;
        if (!card.Decode(*bytes, picture))
            return CARDIMAGE_FAILED;
        if (plan.planeOrScheme && !plan.keptPlane)
        {
            bytes.reset();
            full = CutFull(picture.get());
            if (!full)
            {
                ShowCardMessage("Failed to create Full size image for card: ", cardLabel);
                return CARDIMAGE_FAILED;
            }
        }
        else
            full = std::move(picture);
    }
    else if (plan.fullOnDisk && !card.Load(plan.fullPath, plan.loadFull, full))
        return CARDIMAGE_FAILED;

    // The Full: the served bytes unchanged while they are held, else saved again.
    if (plan.writeFull && full)
    {
        if (!card.MayStart(CardStep::Full))
            return CARDIMAGE_FAILED;
        const bool written = bytes ? WriteImageBytes(plan.fullPath, bytes->constData(), size_t(bytes->size()))
                                   : SaveJpegFile(full.get(), plan.fullPath);
        if (!written)
            return CARDIMAGE_FAILED;
    }
    bytes.reset();

    // The Crop, returned also when its file exists.
    CBitmap cropped;
    if (full)
    {
        const CropRect r = GetCropRect(FreeImage_GetWidth(full.get()), FreeImage_GetHeight(full.get()));
        cropped.reset(FreeImage_Copy(full.get(), r.left, r.top, r.right, r.bottom));
        full.reset();
        if (!cropped)
        {
            ShowCardMessage("Failed to create Crop size image for card: ", cardLabel);
            return CARDIMAGE_FAILED;
        }
    }
    else if (plan.cropOnDisk && !card.Load(plan.cropPath, false, cropped))
        return CARDIMAGE_FAILED;
    if (plan.writeCrop && cropped)
    {
        if (!card.MayStart(CardStep::Crop))
            return CARDIMAGE_FAILED;
        if (!SaveJpegFile(cropped.get(), plan.cropPath))
            return CARDIMAGE_FAILED;
    }

    crop = std::move(cropped);
    return CARDIMAGE_DONE;
}
