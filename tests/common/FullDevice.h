// A device that takes nothing, as a file on a full disk: every write fails with "No space left on
// device" as its error text.
#pragma once
#include <QIODevice>

namespace testsupport {

class TFullDevice : public QIODevice {
public:
    TFullDevice()
    {
        open(QIODevice::WriteOnly);
        setErrorString(QStringLiteral("No space left on device"));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace testsupport
