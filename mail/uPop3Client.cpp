#include "uPop3Client.h"
#include "uCurlSetup.h"
#include <QList>
#include <QScopeGuard>

struct TPop3Client::TImpl {
    CURL* Handle = nullptr;
    TPop3Settings Settings;
    QString BaseUrl;
    std::function<bool()> AbortCheck;
    bool Open = false;
    // DELE requests of the open session; QUIT carries them out.
    int MarkedDeleted = 0;
    // Known to lack TOP: header fetches go through RETR.
    bool NoTop = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    // The server's response lines of the running request.
    QList<QByteArray> ResponseLines;
    // Where the data of the running request goes: a device, or else a buffer.
    QIODevice* SinkDevice = nullptr;
    QByteArray SinkBuffer;
    // A header fetch stops collecting at the first empty line.
    bool HeaderOnly = false;
    bool SinkFailed = false;
    // The local port of the logged-in session's connection (0 before the login). A request that
    // libcurl would send over another connection (it opens a new one on its own when the server
    // has closed the old) is refused before it is sent: in a new session a DELE would be carried
    // out by the next QUIT, and message numbers may mean other messages there.
    long SessionPort = 0;
    bool NewConnectionRefused = false;

    ~TImpl() { Close(); }

    void Close()
    {
        if (Handle)
            curl_easy_cleanup(Handle);  // sends QUIT when the connection is still up
        Handle = nullptr;
        Open = false;
        MarkedDeleted = 0;
        SessionPort = 0;
    }

    enum class TBody { None, Data };
    void Perform(const QString& path, const QByteArray& command, TBody body);
    void PerformLoggedIn(const QString& path, const QByteArray& command, TBody body);
    QString ErrorText(CURLcode rc) const;
    // libcurl callbacks; user is the TImpl.
    static size_t CollectData(char* data, size_t size, size_t count, void* user);
    static size_t CollectResponseLine(char* data, size_t size, size_t count, void* user);
    static int CheckConnection(void* user, char* primaryIp, char* localIp, int primaryPort, int localPort);
    // The text of the server's first "-ERR" answer in the running request (empty when none).
    QByteArray ServerError() const;
    bool ServerRefused() const;
};

size_t TPop3Client::TImpl::CollectData(char* data, size_t size, size_t count, void* user)
{
    auto* d = static_cast<TPop3Client::TImpl*>(user);
    const size_t n = size * count;
    if (d->SinkDevice) {
        // A device that cannot take the data (a full disk) fails the request only once the server
        // has sent everything: cutting the transfer short would drop the connection without QUIT
        // and so lose the deletions of this session.
        if (!d->SinkFailed && d->SinkDevice->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n))
            d->SinkFailed = true;
        return n;
    }
    if (!d->HeaderOnly || !d->SinkBuffer.contains("\r\n\r\n"))
        d->SinkBuffer.append(data, static_cast<qsizetype>(n));
    return n;
}

size_t TPop3Client::TImpl::CollectResponseLine(char* data, size_t size, size_t count, void* user)
{
    auto* d = static_cast<TPop3Client::TImpl*>(user);
    const size_t n = size * count;
    d->ResponseLines.append(QByteArray(data, static_cast<qsizetype>(n)).trimmed());
    return n;
}

int TPop3Client::TImpl::CheckConnection(void* user, char*, char*, int, int localPort)
{
    auto* d = static_cast<TPop3Client::TImpl*>(user);
    if (d->SessionPort != 0 && localPort != d->SessionPort) {
        d->NewConnectionRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

QByteArray TPop3Client::TImpl::ServerError() const
{
    for (const QByteArray& line : ResponseLines) {
        if (line.startsWith("-ERR")) {
            const QByteArray text = line.mid(4).trimmed();
            return text.isEmpty() ? QByteArray("The server refused the request") : text;
        }
    }
    return {};
}

bool TPop3Client::TImpl::ServerRefused() const
{
    return !ServerError().isEmpty();
}

QString TPop3Client::TImpl::ErrorText(CURLcode rc) const
{
    if (ServerRefused())
        return QString::fromUtf8(ServerError());
    if (NewConnectionRefused)
        return QStringLiteral("The connection to the POP3 server was lost");
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("The connection was cancelled");
    if (SinkFailed && SinkDevice)
        return QStringLiteral("Could not store the message: %1").arg(SinkDevice->errorString());
    return ErrorBuffer[0] ? QString::fromUtf8(ErrorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
}

void TPop3Client::TImpl::Perform(const QString& path, const QByteArray& command, TBody body)
{
    const QByteArray url = (BaseUrl + path).toUtf8();
    curl_easy_setopt(Handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(Handle, CURLOPT_CUSTOMREQUEST, command.isEmpty() ? nullptr : command.constData());
    curl_easy_setopt(Handle, CURLOPT_NOBODY, body == TBody::None ? 1L : 0L);
    ResponseLines.clear();
    SinkBuffer.clear();
    SinkFailed = false;
    NewConnectionRefused = false;
    ErrorBuffer[0] = 0;
    const CURLcode rc = curl_easy_perform(Handle);
    if (rc != CURLE_OK) {
        // libcurl closes the connection of a failed request: with QUIT after a refusal of the
        // server, without it when the transfer broke or was aborted.
        Open = false;
        throw EPop3Error(ErrorText(rc));
    }
    if (SinkFailed)
        throw EPop3Error(ErrorText(rc));  // the session stays open
}

void TPop3Client::TImpl::PerformLoggedIn(const QString& path, const QByteArray& command, TBody body)
{
    if (!Open)
        throw EPop3Error(QStringLiteral("Not connected to the POP3 server"));
    Perform(path, command, body);
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(Handle, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket == CURL_SOCKET_BAD) {
        // The server closed the connection during the request: libcurl takes that as the end of a
        // message whose terminating line never came, so what arrived may be cut short.
        Close();
        throw EPop3Error(QStringLiteral("The connection to the POP3 server was lost"));
    }
    long connects = 0;
    curl_easy_getinfo(Handle, CURLINFO_NUM_CONNECTS, &connects);
    if (connects > 0) {
        // libcurl opened a new connection on its own: the old session, with its deletions, is gone.
        Close();
        throw EPop3Error(QStringLiteral("The connection to the POP3 server was lost"));
    }
}

QMap<int, QByteArray> ParseUniqueIds(const QByteArray& listing)
{
    QMap<int, QByteArray> ids;
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        bool ok = false;
        const int number = words.size() == 2 ? words[0].toInt(&ok) : 0;
        if (ok && number > 0 && !words[1].isEmpty())
            ids.insert(number, words[1]);
    }
    return ids;
}

TPop3Client::TPop3Client()
    : d(std::make_unique<TImpl>())
{
}

TPop3Client::~TPop3Client() = default;

void TPop3Client::SetAbortCheck(std::function<bool()> check)
{
    d->AbortCheck = std::move(check);
}

bool TPop3Client::Connected() const
{
    return d->Open;
}

void TPop3Client::Connect(const TPop3Settings& settings)
{
    d->Close();
    mailcurl::EnsureInitialized();
    d->Settings = settings;
    d->NoTop = false;
    d->BaseUrl = QStringLiteral("pop3://%1:%2").arg(mailcurl::UrlHost(settings.Host)).arg(settings.Port);

    d->Handle = curl_easy_init();
    if (!d->Handle)
        throw EPop3Error(QStringLiteral("Could not create a POP3 connection"));
    CURL* h = d->Handle;
    const QByteArray user = settings.UserName.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    mailcurl::SetTimeouts(h, settings.ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, d->ErrorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TImpl::CollectData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, TImpl::CollectResponseLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, TImpl::CheckConnection);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, d.get());
    mailcurl::SetAbortCheck(h, &d->AbortCheck);
    mailcurl::SetTls(h, settings.UseTLS, settings.CAFile);

    // libcurl connects and logs in with the first request of the session.
    d->Perform(QStringLiteral("/"), "NOOP", TImpl::TBody::None);
    d->Open = true;
    curl_easy_getinfo(h, CURLINFO_LOCAL_PORT, &d->SessionPort);
}

int TPop3Client::MessageCount()
{
    d->PerformLoggedIn(QStringLiteral("/"), "STAT", TImpl::TBody::None);
    // "+OK <count> <octets>"
    const QList<QByteArray> words = d->ResponseLines.isEmpty() ? QList<QByteArray>() : d->ResponseLines.last().split(' ');
    bool ok = false;
    const int count = words.size() >= 2 && words[0] == "+OK" ? words[1].toInt(&ok) : 0;
    if (!ok || count < 0)
        throw EPop3Error(QStringLiteral("Unexpected answer to STAT: %1").arg(QString::fromUtf8(d->ResponseLines.value(0))));
    return count;
}

QByteArray TPop3Client::RetrieveHeader(int msgNum)
{
    d->SinkDevice = nullptr;
    d->HeaderOnly = true;
    const auto reset = qScopeGuard([this] { d->HeaderOnly = false; });
    if (!d->NoTop) {
        try {
            d->PerformLoggedIn(QStringLiteral("/"), "TOP " + QByteArray::number(msgNum) + " 0", TImpl::TBody::Data);
            return d->SinkBuffer;
        } catch (const EPop3Error&) {
            if (!d->ServerRefused() || d->MarkedDeleted > 0)
                throw;
            // The server does not know TOP. libcurl ends a session at a refusal (with QUIT), so a
            // new one is needed; only when the old one marked nothing deleted, since QUIT has
            // carried out its deletions and the message numbers may have changed.
            Connect(d->Settings);
            d->NoTop = true;
        }
    }
    d->PerformLoggedIn(QStringLiteral("/%1").arg(msgNum), QByteArray(), TImpl::TBody::Data);
    QByteArray header = d->SinkBuffer;
    const qsizetype end = header.indexOf("\r\n\r\n");
    if (end >= 0)
        header.truncate(end + 2);
    return header;
}

void TPop3Client::Retrieve(int msgNum, QIODevice& out)
{
    d->SinkDevice = &out;
    const auto reset = qScopeGuard([this] { d->SinkDevice = nullptr; });
    d->PerformLoggedIn(QStringLiteral("/%1").arg(msgNum), QByteArray(), TImpl::TBody::Data);
}

std::optional<QMap<int, QByteArray>> TPop3Client::UniqueIds()
{
    d->SinkDevice = nullptr;
    try {
        d->PerformLoggedIn(QStringLiteral("/"), "UIDL", TImpl::TBody::Data);
    } catch (const EPop3Error&) {
        if (!d->ServerRefused() || d->MarkedDeleted > 0)
            throw;
        // As with TOP: the refusal ended the session, which had nothing marked deleted.
        Connect(d->Settings);
        return std::nullopt;
    }
    return ParseUniqueIds(d->SinkBuffer);
}

void TPop3Client::Delete(int msgNum)
{
    d->PerformLoggedIn(QStringLiteral("/%1").arg(msgNum), "DELE", TImpl::TBody::None);
    ++d->MarkedDeleted;
}

bool TPop3Client::Quit()
{
    if (!d->Open)
        return false;
    bool confirmed = false;
    try {
        // Not PerformLoggedIn: the server closes the connection right after its answer, which is
        // no loss here; a new connection is refused before QUIT could be sent over it.
        d->Perform(QStringLiteral("/"), "QUIT", TImpl::TBody::None);
        confirmed = !d->ResponseLines.isEmpty() && d->ResponseLines.last().startsWith("+OK");
    } catch (const EPop3Error&) {
    }
    // The server has closed the session; libcurl's own QUIT on the closed connection finds nobody.
    d->Close();
    return confirmed;
}

void TPop3Client::Disconnect()
{
    d->Close();
}
