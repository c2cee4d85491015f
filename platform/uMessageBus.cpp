// Finding, posting to and broadcasting to the windows of the user's programs.
#include "uMessageBus.h"
#include "uLocalSocket.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace platform {

using namespace bus;

namespace {

QByteArray Record(quint32 msg, quintptr wParam, qintptr lParam)
{
    return EncodeRecord({ msg, quint64(wParam), qint64(lParam) });
}

TSocketAddress WindowAddress(const QString& className, const QString& caption)
{
    return AbstractAddress(WindowSocketName(className, caption));
}

} // namespace

bool FindWindow(const QString& className, const QString& caption)
{
    // Connecting and writing nothing: the listener sees an empty connection and drops it.
    return Send(WindowAddress(className, caption), {}) == TSendResult::Delivered;
}

bool PostMessage(const QString& className, const QString& caption, quint32 msg, quintptr wParam, qintptr lParam)
{
    return Send(WindowAddress(className, caption), Record(msg, wParam, lParam)) == TSendResult::Delivered;
}

void BroadcastSystemMessage(quint32 msg, quintptr wParam, qintptr lParam, bool excludeSelf)
{
    const QString dir = BroadcastDir();
    const QByteArray record = Record(msg, wParam, lParam);
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList names = QDir(dir).entryList({ QStringLiteral("*.sock") }, QDir::System | QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (excludeSelf && BroadcastSocketPid(name) == self)
            continue;
        const QString path = dir + QLatin1Char('/') + name;
        // A refused connection means the window that made the socket is gone.
        if (Send(PathAddress(path), record) == TSendResult::NoListener)
            QFile::remove(path);
    }
}

} // namespace platform
