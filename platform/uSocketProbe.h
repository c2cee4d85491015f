// Looks at a connected socket that is between two exchanges, without reading from it.
#pragma once
#include <QtGlobal>

// True when the peer has closed or broken the connection, or has sent something unasked (a server
// between two commands only does that to announce that it closes). Does not wait.
bool SocketPeerGone(qintptr socket);

// Waits until the socket can be read (or written, with forWrite), at most timeoutMs milliseconds.
// True when it can (an end of stream or an error counts: the next read or write reports it).
bool SocketWaitReady(qintptr socket, bool forWrite, int timeoutMs);
