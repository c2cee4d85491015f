/*
 * FActive is set only after InternalOpen returns, and cleared before InternalClose runs.
 */
#include "uDataSet.h"

TDataSet::TDataSet(QObject* Owner)
    : QObject(Owner)
{
}

void TDataSet::Open()
{
    if (FActive)
        return;
    InternalOpen();
    FActive = true;
}

void TDataSet::Close()
{
    if (!FActive)
        return;
    FActive = false;
    InternalClose();
}

void TDataSet::Refresh()
{
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    InternalRefresh();
}
