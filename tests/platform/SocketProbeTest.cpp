/*
 * Checks SocketPeerGone on the client end of a loopback TCP connection: false while nothing is
 * pending, true once the peer has sent unread data or has closed, and true for descriptor -1.
 */
#include "TestSupport.h"
#include "platform/uSocketProbe.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

TEST(SocketProbe, TellsAQuietConnectionFromOneThePeerLeftOrSpokeOn)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The client's connect can finish before the server has queued the connection, so the test
    // waits until one is pending before taking it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    EXPECT_FALSE(SocketPeerGone(client.socketDescriptor()));

    peer->write("421 closing\r\n");
    peer->flush();
    EXPECT_TRUE(testsupport::waitUntil([&] { return SocketPeerGone(client.socketDescriptor()); }));
    // Reading drains the pending reply, so the probe must report the still-open connection as
    // quiet again.
    client.readAll();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !SocketPeerGone(client.socketDescriptor()); }));

    peer->close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return SocketPeerGone(client.socketDescriptor()); }));
    EXPECT_TRUE(SocketPeerGone(-1));
}
