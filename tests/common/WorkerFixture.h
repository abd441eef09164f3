#pragma once
// A test that runs download jobs: the worker lock for its length and a fresh view its jobs report to.
#include "common/TestDownloadView.h"
#include "download/DownloadJob.h"

#include <gtest/gtest.h>
#include <memory>

template <typename View = TestDownloadView, typename Base = ::testing::Test> class WorkerFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        InitWorkerLock();
    }
    void TearDown() override
    {
        DeleteWorkerLock();
        Base::TearDown();
    }

    std::unique_ptr<View> m_dlg = std::make_unique<View>();
};
