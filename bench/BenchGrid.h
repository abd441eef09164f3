#pragma once
// The card list with its grid over it, as the main window has them, and a batch of changes as the
// window's ChangeCards step makes one.
#include "cards/CardListCtrl.h"
#include "platform/WindowUpdateLock.h"

namespace bench
{
struct GridList : CCardList
{
    CCardListCtrl grid{*this};
    void CreateColumns() { grid.CreateColumns(); }
    void FlushPendingRows() { grid.FlushPendingRows(); }
};

class GridBatch
{
public:
    explicit GridBatch(GridList& list) : m_lock(&list.grid), m_batch(*list.grid.Model()) {}

private:
    platform::WindowUpdateLock m_lock;
    CCardListModel::Batch m_batch;
};
} // namespace bench
