// The receiving side of the message bus: a window's two listening sockets (its class and
// caption in the abstract namespace, and its broadcast socket file) and the messages read from
// the connections they accept.
//
// Every post is a connection of its own. To hand the posts of one sender over in the order they
// were made, connections are kept in the order they were accepted, and each time anything
// arrives all of them are read in that order: a sender's earlier post is already written into
// its connection when its next connection is made. Messages go to a queue and are delivered
// from its front, also when a receiver runs a nested event loop and new messages arrive inside
// it.
#include "uLocalSocket.h"
#include "uMessageBus.h"
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>
#include <unistd.h>

namespace platform {

using namespace bus;

namespace {

// Bounds the sockets one window keeps open for peers that connect and then write slowly.
constexpr std::size_t MaxOpenConnections = 256;

} // namespace

struct TMessageWindow::Impl {
    struct TEndpoint {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };
    struct TConnection : TEndpoint {
        QByteArray buffer;
    };

    TMessageWindow* q;
    QString className;
    QString caption;
    TEndpoint named;     // class + caption, abstract namespace
    TEndpoint broadcast; // <runtime>/bcast/<pid>.<counter>.<random>.sock
    QString broadcastPath;
    std::vector<TConnection> connections; // in the order accepted
    std::deque<TMessageRecord> queue;

    Impl(TMessageWindow* owner, const QString& cls, const QString& cap)
        : q(owner)
        , className(cls)
        , caption(cap)
    {
    }

    ~Impl()
    {
        for (TConnection& c : connections)
            Close(c);
        Close(named);
        Close(broadcast);
        if (!broadcastPath.isEmpty())
            QFile::remove(broadcastPath);
    }

    static void Close(TEndpoint& e)
    {
        if (e.notifier) {
            e.notifier->setEnabled(false);
            e.notifier->deleteLater(); // may be the notifier whose signal is running
            e.notifier = nullptr;
        }
        if (e.fd >= 0)
            ::close(e.fd);
        e.fd = -1;
    }

    void Watch(TEndpoint& e)
    {
        e.notifier = new QSocketNotifier(e.fd, QSocketNotifier::Read, q);
        QObject::connect(e.notifier, &QSocketNotifier::activated, q, [this] { OnActivity(); });
    }

    bool ListenNamed()
    {
        named.fd = ListenOn(AbstractAddress(WindowSocketName(className, caption)));
        if (named.fd < 0)
            return false; // EADDRINUSE: another live window holds the class and caption
        Watch(named);
        return true;
    }

    void ListenBroadcast()
    {
        static QAtomicInteger<quint32> counter;
        const QString dir = BroadcastDir();
        const QString name = QStringLiteral("%1.%2.%3.sock")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++counter)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = dir + QLatin1Char('/') + name;
        // Bound under a name broadcasters skip and renamed once it listens: a broadcaster that
        // met the socket between bind and listen would be refused and remove it.
        const QString unready = path + QStringLiteral(".new");
        QFile::remove(unready); // a leftover of an earlier process with this pid
        broadcast.fd = ListenOn(PathAddress(unready));
        if (broadcast.fd < 0 || ::rename(unready.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
            qWarning("Cannot listen for broadcast messages on %s: %s", qPrintable(path), strerror(errno));
            QFile::remove(unready);
            Close(broadcast);
            return;
        }
        broadcastPath = path;
        Watch(broadcast);
    }

    void AcceptFrom(const TEndpoint& e)
    {
        if (e.fd < 0)
            return;
        for (;;) {
            const int fd = ::accept4(e.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: none left (or out of descriptors: try again on the next event)
            }
            // The abstract namespace is open to every user; only the own user's programs may post.
            if (!PeerIsSameUser(fd) || connections.size() >= MaxOpenConnections) {
                ::close(fd);
                continue;
            }
            TConnection c;
            c.fd = fd;
            connections.push_back(c);
            Watch(connections.back());
        }
    }

    // Reads what the connection holds now; false when the peer has finished (or failed).
    bool ReadFrom(TConnection& c)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n > 0) {
                c.buffer.append(buf, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            const bool open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            qsizetype used = 0;
            for (; c.buffer.size() - used >= RecordSize; used += RecordSize)
                queue.push_back(DecodeRecord(c.buffer.constData() + used));
            c.buffer.remove(0, used);
            return open; // at the end a partial record is dropped
        }
    }

    void OnActivity()
    {
        AcceptFrom(named);
        AcceptFrom(broadcast);
        for (auto it = connections.begin(); it != connections.end();) {
            if (ReadFrom(*it)) {
                ++it;
            } else {
                Close(*it);
                it = connections.erase(it);
            }
        }
        Deliver();
    }

    void Deliver()
    {
        QPointer<TMessageWindow> alive(q);
        while (!queue.empty()) {
            const TMessageRecord r = queue.front();
            queue.pop_front();
            Q_EMIT q->MessageReceived(r.msg, quintptr(r.wParam), qintptr(r.lParam));
            if (!alive)
                return; // a receiver destroyed the window
        }
    }
};

TMessageWindow::TMessageWindow(const QString& className, const QString& caption, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, className, caption))
{
}

TMessageWindow::~TMessageWindow() = default;

bool TMessageWindow::Listen()
{
    if (d->broadcast.fd < 0)
        d->ListenBroadcast();
    return IsListening() || d->ListenNamed();
}

bool TMessageWindow::IsListening() const { return d->named.fd >= 0; }
const QString& TMessageWindow::ClassName() const { return d->className; }
const QString& TMessageWindow::Caption() const { return d->caption; }

} // namespace platform
