/*
 * Sets the flag first, so the client's woken wait already sees it.
 */
#include "util/CancelFlag.h"

#include "util/HttpClient.h"

void CCancelFlag::store(bool bSet)
{
    m_bSet.store(bSet);
    if (bSet && m_pClient)
        m_pClient->WakeUp();
}
