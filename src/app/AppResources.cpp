#include "app/AppResources.h"

#include <QtGlobal>

static void InitKestrelonResource()
{
    Q_INIT_RESOURCE(kestrelon);
}

void InitAppResources()
{
    static const bool bDone = (InitKestrelonResource(), true);
    (void)bDone;
}
