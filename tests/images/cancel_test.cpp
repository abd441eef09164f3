// A cancel ends every download task with the same message, once: whether the task notices it after a
// request or between items that need no request.
#include "ImagesFixture.h"
#include "cards/CardInfo.h"
#include "common/MessageBoxScript.h"
#include "images/ImageOptions.h"
#include "platform/Platform.h"

using namespace imgtest;

namespace
{
enum class Task
{
    CardImages,
    SetSymbols,
    ManaSymbols,
    CardDatabase
};

class CancelTest : public ImagesTest
{
protected:
    CDownloadJob* Job(Task task)
    {
        switch (task)
        {
        case Task::CardImages:
            return MakeJob(ID_DOWNLOAD_IMAGES, 0, 1, 0, 0);
        case Task::SetSymbols:
        {
            CDownloadJob* job = MakeJob(ID_DOWNLOAD_SETSYMBOLS, 0, 1, 0, 0);
            job->m_setNames =
                QStringList{"Crown Edition 2013", "Clash Decks: Jackals vs. Crows", "Crown Unbound"};
            job->m_setCodes = QStringList{"C13", "JVC", "UC"};
            job->m_nSymbolSize = 1;
            return job;
        }
        case Task::ManaSymbols:
        {
            CDownloadJob* job = MakeJob(ID_DOWNLOAD_MANASYMBOLS, 0, 1, 0, 0);
            job->m_symbols = job->m_symbolNames = QStringList{"W", "U", "B"};
            job->m_nSymbolSize = 1;
            return job;
        }
        case Task::CardDatabase:
        default:
        {
            CDownloadJob* job = MakeJob(ID_DOWNLOAD_DATABASE, 0, 0, 0, 0);
            job->m_nSet = int(job->m_setCodes.indexOf("JVC"));
            return job;
        }
        }
    }

    // Three cards of one set whose pictures the site serves.
    void FillGrid()
    {
        const tsim::SimSet& set = SimSetByCode("WA1");
        int added = 0;
        for (const tsim::SimCard& sim : set.cards)
        {
            if (sim.tessarilPicture != tsim::SimCard::Picture::Jpeg || added == 3)
                continue;
            CCardInfo card;
            card.m_fields[FIELD_ID] = QString::number(sim.id);
            card.m_fields[FIELD_NAME] = QStringLiteral("Card %1").arg(sim.id);
            card.m_fields[FIELD_SET] = QString::fromStdString(set.name);
            card.m_fields[FIELD_LANG] = QStringLiteral("English");
            m_view.m_listCards.AddCard(card);
            ++added;
        }
    }
};
} // namespace

TEST_F(CancelTest, EveryTaskSaysItOnce)
{
    const struct
    {
        const char* name;
        Task task;
        bool onDisk; // a first run has fetched everything: the second one makes no request
    } cases[] = {
        {"card images, between rows on disk", Task::CardImages, true},
        {"card images, during a request", Task::CardImages, false},
        {"set symbols, between sets on disk", Task::SetSymbols, true},
        {"mana symbols, between symbols on disk", Task::ManaSymbols, true},
        {"card database, during a page", Task::CardDatabase, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_view.m_listCards.ClearCards();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        m_root = dir.path();
        if (c.task == Task::CardImages)
            FillGrid();
        if (c.onDisk)
        {
            MessageBoxScript boxes;
            ASSERT_TRUE(dltest::RunJob(Job(c.task)));
            ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts().join('|').toStdString();
        }
        s_server->ClearRequests();

        // The user cancels as the second item (or the compact spoiler of the set) starts.
        bool cancelled = false;
        m_view.m_onTotalProgress = [&cancelled](int pos, int)
        {
            if (pos == 1 && !cancelled)
            {
                cancelled = true;
                GetHttpClient()->m_bCancel.store(true);
            }
        };
        MessageBoxScript boxes;
        ASSERT_TRUE(dltest::RunJob(Job(c.task)));
        m_view.m_onTotalProgress = nullptr;
        EXPECT_TRUE(cancelled);
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u) << boxes.Texts().join('|').toStdString();
        EXPECT_EQ(shown[0].text, "Download canceled.");
        EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_TRUE(m_view.m_staticStatus.text().endsWith(" - Canceled"))
            << m_view.m_staticStatus.text().toStdString();
        if (c.onDisk)
        {
            EXPECT_TRUE(s_server->Requests().empty());
        }
    }
}

// Cancel while a picture of the largest size decodes (seconds of work): the decode stops, nothing is
// written, and the job ends as a cancel between cards does.
TEST_F(CancelTest, ACancelDuringADecodeEndsTheJob)
{
    const tsim::SimSet& set = SimSetByCode("WA1");
    CCardInfo card;
    card.m_fields[FIELD_ID] = QString::number(set.cards.front().id);
    card.m_fields[FIELD_NAME] = QStringLiteral("Huge");
    card.m_fields[FIELD_SET] = QString::fromStdString(set.name);
    card.m_fields[FIELD_LANG] = QStringLiteral("English");
    m_view.m_listCards.AddCard(card);
    const QString original = QStringLiteral("Originals/") + card.m_fields[FIELD_ID] + QStringLiteral(".jpg");
    ASSERT_TRUE(QDir(m_root).mkdir("Originals"));
    ASSERT_TRUE(WriteAll(m_root + QLatin1Char('/') + original, QByteArray::fromStdString(HugePicture())));

    // The Fulls and Crops are made from the Original on disk; the user cancels 200 ms into the job.
    CDownloadJob* job =
        MakeJob(ID_DOWNLOAD_IMAGES, IMAGESOURCE_TESSARIL, IMAGEFORMAT_FULLS | IMAGEFORMAT_CROPS,
                SUBFOLDER_FORMAT | SUBFOLDER_SET_NONE, FILENAME_NAME_ID | FILENAME_FULL_SUFFIX);
    MessageBoxScript boxes;
    int waits = 0;
    ASSERT_TRUE(dltest::RunJob(job,
                               [&waits]
                               {
                                   if (++waits == 10)
                                       GetHttpClient()->m_bCancel.store(true);
                               }));
    EXPECT_EQ(boxes.Texts(), QStringList{"Download canceled."});
    EXPECT_TRUE(m_view.m_staticStatus.text().endsWith(" - Canceled"))
        << m_view.m_staticStatus.text().toStdString();
    EXPECT_EQ(FilesBelow(m_root), std::set<QString>{original});
    EXPECT_TRUE(s_server->Requests().empty());
}
