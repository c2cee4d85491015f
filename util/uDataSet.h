// The generic dataset: a component that is open or closed and can be refreshed while open. No
// window of the suite holds one; the dataset routines of the library walk a component tree for
// them, so descendants can be written when a program needs one.
#pragma once
#include "platform/uSysUtils.h"
#include <QObject>

// An operation the dataset's state does not allow.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* Owner = nullptr);

    bool Active() const { return FActive; }
    // Opens a closed dataset (nothing when open). When InternalOpen raises, it stays closed.
    void Open();
    // Closes an open dataset (nothing when closed). It counts as closed also when InternalClose
    // raises; the error passes on.
    void Close();
    // Reads an open dataset anew; raises EDatabaseError "Cannot perform this operation on a closed
    // dataset" when it is closed.
    void Refresh();

protected:
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalRefresh() = 0;

private:
    bool FActive = false;
};
