#pragma once
// The image files of one card: Original, Full and Crop from the Tessaril site or the alternate image
// server.
#include "images/Bitmap.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class CCardInfo;
class CDownloadJob;

// Results of DownloadCardImage.
constexpr int CARDIMAGE_FAILED = 0;
constexpr int CARDIMAGE_DONE = 1;
constexpr int CARDIMAGE_PLACEHOLDER = 2; // the Tessaril site served its back-of-a-card picture
constexpr int CARDIMAGE_MISSING = 3;     // the alternate server has no picture of the card

// The MD5 digest of the Tessaril site's back-of-a-card picture.
extern const unsigned char g_PlaceholderDigest[16];

// Writes the missing selected renditions of the card into the three folders (each ending with a
// separator) under fileBase + ".jpg" (or ".full.jpg"); existing files are never replaced. On 1, crop may
// hold the Crop. Worker thread only.
int DownloadCardImage(CDownloadJob* pJob, const CCardInfo& card, const QString& cardLabel,
                      const QString& originalsFolder, const QString& fullsFolder, const QString& cropsFolder,
                      const QString& fileBase, CBitmap& crop);

// The two steps of DownloadCardImage around its download, apart so that they can be timed on their own.
// The plan: the three paths, what is on disk and what must be made of it.
struct CardImagePlan
{
    QString originalPath, fullPath, cropPath;
    bool imageServer = false, planeOrScheme = false, keptPlane = false;
    bool originalOnDisk = false, writeOriginal = false, download = false;
    bool fullOnDisk = false, writeFull = false, loadOriginal = false;
    bool cropOnDisk = false, writeCrop = false, loadFull = false;
};
CardImagePlan PlanCardImage(const CDownloadJob* pJob, const CCardInfo& card, const QString& originalsFolder,
                            const QString& fullsFolder, const QString& cropsFolder, const QString& fileBase);
// The steps of a card at which a cancel is honoured: a decode reads the flag as it goes; the writes of the
// Original, the Full and the Crop read it right before they start, after the cut each writes.
enum class CardStep
{
    Decode,
    Original,
    Full,
    Crop,
};
using CardStepObserver = std::function<void(CardStep)>;

// The renditions the plan asks for, from the downloaded bytes (non-null whenever the plan downloads). A
// cancel that comes at any moment before a write starts shows "Download canceled." and gives
// CARDIMAGE_FAILED, the files written before it kept and that write and the later ones not started; only
// a cancel that comes while the card's last write runs leaves the card done. A picture the decoder finds
// no memory for shows "Out of memory." and gives CARDIMAGE_FAILED too. beforeStep, when set, is called
// before the decode and right before each write, just before the flag is read: a step whose rendition is
// not written is not reported.
int MakeCardRenditions(const CardImagePlan& plan, const QString& cardLabel, std::unique_ptr<QByteArray> bytes,
                       CBitmap& crop, const CardStepObserver& beforeStep = {});

// Whether the card is a plane or a scheme ("Plane - ...", "Scheme", "Ongoing Scheme").
bool IsPlaneOrScheme(const CCardInfo& card);

// The crop rectangle (left, top, right, bottom) for a Full of the given size.
struct CropRect
{
    int left, top, right, bottom;
};
CropRect GetCropRect(unsigned width, unsigned height);

// The alternate image server's base address and domain name.
QString ImageServerBaseUrl();
QString ImageServerDomain();
