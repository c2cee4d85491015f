// A line-based server for protocol tests (a fake POP3 server, say) on 127.0.0.1 and a free port:
// it takes one connection at a time on a thread of its own and hands it to the test's function;
// it stops when it is destroyed. Header-only: the test programs that use it link Qt Network.
#pragma once
#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace testsupport {

class TFakeLineServer {
public:
    // Serves one connection; returns when it is done with it (the socket is then deleted).
    using TServe = std::function<void(TFakeLineServer& server, QTcpSocket& socket)>;

    explicit TFakeLineServer(TServe serve)
        : FServe(std::move(serve))
    {
        std::promise<int> port;
        std::future<int> ready = port.get_future();
        FThread = std::thread([this, p = std::move(port)]() mutable { Run(p); });
        FPort = ready.get();
    }
    ~TFakeLineServer()
    {
        FStop = true;
        FThread.join();
    }
    TFakeLineServer(const TFakeLineServer&) = delete;
    TFakeLineServer& operator=(const TFakeLineServer&) = delete;

    int Port() const { return FPort; }

    // The next line from the client without its line end; none once the connection is closed or
    // the server stops.
    std::optional<QByteArray> ReadLine(QTcpSocket& socket)
    {
        while (!FStop && socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.canReadLine())
                return socket.readLine().trimmed();
            socket.waitForReadyRead(50);
        }
        return std::nullopt;
    }
    static void Send(QTcpSocket& socket, const QByteArray& text)
    {
        socket.write(text);
        socket.flush();
    }

private:
    void Run(std::promise<int>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!FStop) {
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket* socket = server.nextPendingConnection();
            FServe(*this, *socket);
            delete socket;
        }
    }

    TServe FServe;
    std::thread FThread;
    int FPort = 0;
    std::atomic<bool> FStop{false};
};

} // namespace testsupport
