// Low-level helpers of the message bus: the addresses of the local sockets, the wire record of a
// posted message, and the plain POSIX calls that post one. Used by uMessageBus.cpp and
// uMessageWindow.cpp only; nothing outside platform/ includes this header.
#pragma once
#include <QByteArray>
#include <QString>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform::bus {

// One posted message on the wire: msg (u32), wParam (u64), lParam (i64), little-endian, 20 bytes.
struct TMessageRecord {
    quint32 msg = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
};
constexpr int RecordSize = 20;
QByteArray EncodeRecord(const TMessageRecord& record);
// Decodes the record at the start of bytes, which holds at least RecordSize bytes.
TMessageRecord DecodeRecord(const char* bytes);

struct TSocketAddress {
    sockaddr_un addr {};
    socklen_t length = 0;
    bool valid = false; // false when the path does not fit into a socket address
};

// The abstract-namespace name under which the window of this class and caption listens. It is
// made from the user id and a hash of class and caption, so any class and caption fit and
// different pairs never meet.
QByteArray WindowSocketName(const QString& className, const QString& caption);
TSocketAddress AbstractAddress(const QByteArray& name);
TSocketAddress PathAddress(const QString& path);

// The folder of the broadcast sockets, created when missing, and the pid encoded at the start
// of a broadcast socket's file name ("<pid>.<counter>.<random>"); 0 when the name has none.
QString BroadcastDir();
qint64 BroadcastSocketPid(const QString& fileName);

enum class TSendResult {
    Delivered,  // connected, and the bytes (if any) written
    NoListener, // nobody of this user listens on the address (refused, the socket file is gone,
                // or the listener runs under another user id)
    Failed      // anything else: time-out, a full queue, a write error
};
// Connects to the address, writes bytes (possibly none) and closes, without waiting for the
// message to be handled. Blocking with short time-outs; callable from any thread.
TSendResult Send(const TSocketAddress& address, const QByteArray& bytes);

// Creates a non-blocking listening socket bound to the address; -1 with errno set on failure.
int ListenOn(const TSocketAddress& address);
// True when the peer of a connected socket runs under this user id.
bool PeerIsSameUser(int fd);

} // namespace platform::bus
