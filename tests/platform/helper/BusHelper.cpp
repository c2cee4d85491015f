// Test helper: one action of the message bus or the named mutex in a process of its own.
//   post <class> <caption> <msg> <wParam> <lParam> <count>  posts msg count times with lParam,
//                                                          lParam+1, ...; exit 0 when all were taken
//   find <class> <caption>                                 exit 0 when the window is there
//   listen <class> <caption>                               prints "listening <0|1>", then one line
//                                                          "<msg> <wParam> <lParam>" per message
//   listen-as <uid> <class> <caption>                      as user uid (needs root), binds the
//                                                          window's socket name and prints
//                                                          "listening <0|1>" or "no user switch"
//   broadcast <msg> <excludeSelf 0|1>                      broadcasts once
//   register <name>                                        prints the id
//   lock <name>                                            prints "locked" or "busy"; when locked,
//                                                          holds the lock until killed
//   sleep                                                  prints "sleeping", waits until killed
//   share-set <name> <length> <plain|exclusive> <hex>      opens the shared string, sets the text
//                                                          whose UTF-16 data is hex, prints
//                                                          "set <pid>"
//   share-get <name> <length>                              prints the data area in hex
//   share-hold <name> <length> [hex]                       opens the shared string, sets the text
//                                                          when given, prints "held", waits until
//                                                          killed
#include "uLocalSocket.h"
#include "uMessageBus.h"
#include "util/zSharStr.h"
#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

using namespace platform;

static void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

static void WaitForever()
{
    for (;;)
        QThread::sleep(1);
}

// A text whose UTF-16 data is the given bytes (an odd last byte is dropped).
static QString TextOfBytes(const QString& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

static int ShareMode(const QString& mode, const QStringList& a)
{
    if (a.size() < 3)
        return 2;
    TShareStr share(a[1], a[2].toInt());
    if (mode == QLatin1String("share-set") && a.size() == 5) {
        const QString text = TextOfBytes(a[4]);
        if (a[3] == QLatin1String("exclusive"))
            share.ExclusiveSetValue(text);
        else
            share.SetValue(text);
        Say("set " + QByteArray::number(QCoreApplication::applicationPid()));
        return 0;
    }
    if (mode == QLatin1String("share-get") && a.size() == 3) {
        QByteArray data;
        share.GetValue(data);
        Say(data.toHex());
        return 0;
    }
    if (mode == QLatin1String("share-hold") && a.size() <= 4) {
        if (a.size() == 4)
            share.SetValue(TextOfBytes(a[3]));
        Say("held");
        WaitForever();
    }
    return 2;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    const QString mode = a.value(0);
    if (mode == QLatin1String("post") && a.size() == 7) {
        const int count = a[6].toInt();
        for (int i = 0; i < count; ++i)
            if (!PostMessage(a[1], a[2], a[3].toUInt(), a[4].toULongLong(), a[5].toLongLong() + i))
                return 1;
        return 0;
    }
    if (mode == QLatin1String("find") && a.size() == 3)
        return FindWindow(a[1], a[2]) ? 0 : 1;
    if (mode == QLatin1String("listen") && a.size() == 3) {
        TMessageWindow window(a[1], a[2]);
        Say("listening " + QByteArray::number(window.Listen() ? 1 : 0));
        QObject::connect(&window, &TMessageWindow::MessageReceived, [](quint32 msg, quintptr w, qintptr l) {
            Say(QByteArray::number(msg) + ' ' + QByteArray::number(quint64(w)) + ' ' + QByteArray::number(qint64(l)));
        });
        return app.exec();
    }
    if (mode == QLatin1String("listen-as") && a.size() == 4) {
        // Another user's process that holds the name of a window of ours (the name is public:
        // it is made from our user id, the class and the caption).
        const bus::TSocketAddress ours = bus::AbstractAddress(bus::WindowSocketName(a[2], a[3]));
        const uid_t uid = a[1].toUInt();
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            Say("no user switch");
            return 3;
        }
        const int fd = bus::ListenOn(ours);
        Say("listening " + QByteArray::number(fd >= 0 ? 1 : 0));
        WaitForever();
    }
    if (mode == QLatin1String("broadcast") && a.size() == 3) {
        BroadcastSystemMessage(a[1].toUInt(), 0, 0, a[2] == QLatin1String("1"));
        return 0;
    }
    if (mode == QLatin1String("register") && a.size() == 2) {
        Say(QByteArray::number(RegisterWindowMessage(a[1])));
        return 0;
    }
    if (mode == QLatin1String("lock") && a.size() == 2) {
        TNamedMutex mutex(a[1]);
        if (!mutex.TryAcquire()) {
            Say("busy");
            return 1;
        }
        Say("locked");
        WaitForever();
    }
    if (mode == QLatin1String("sleep")) {
        Say("sleeping");
        WaitForever();
    }
    if (mode.startsWith(QLatin1String("share-")))
        return ShareMode(mode, a);
    std::fputs("usage: see the comment at the top of BusHelper.cpp\n", stderr);
    return 2;
}
