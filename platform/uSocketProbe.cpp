#include "uSocketProbe.h"
#include <poll.h>

bool SocketPeerGone(qintptr socket)
{
    if (socket < 0)
        return true;
    pollfd entry{};
    entry.fd = int(socket);
    entry.events = POLLIN;
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0)
        return true;
    // Readable data, end of stream, hang-up or an error: the connection cannot take the next command.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SocketWaitReady(qintptr socket, bool forWrite, int timeoutMs)
{
    if (socket < 0)
        return true;
    pollfd entry{};
    entry.fd = int(socket);
    entry.events = forWrite ? POLLOUT : POLLIN;
    const int ready = ::poll(&entry, 1, timeoutMs);
    return ready != 0;  // an interrupted or failed wait lets the caller try and find out
}
