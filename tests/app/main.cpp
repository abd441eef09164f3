#include <QApplication>
#include <gtest/gtest.h>

#include "app/AppResources.h"
#include "app/SkinManager.h"
#include "platform/MessageBoxWindow.h"

namespace
{
// The skin is process-wide and the program never unloads it; tests start plain each time.
class UnloadSkin : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        CSkinManager::Instance().LoadSkin(QString(), QString());
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrelon"));
    InitAppResources();
    platform::InstallMessageBoxWindows();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnloadSkin);
    return RUN_ALL_TESTS();
}
