#include "uPop3Pipeline.h"
#include "uCurlSetup.h"
#include "platform/uSocketProbe.h"
#include <QDeadlineTimer>
#include <QList>
#include <cstring>
#include <deque>

namespace {

// What is read from the connection at a time; a message's lines go on to their sink in runs as
// long as this.
constexpr qsizetype kReadSize = 256 * 1024;
// A server that sends nothing for this long is taken as gone (as libcurl's own transfers do).
constexpr int kStallMs = 120 * 1000;
// The waits are cut into slices of this length so that the abort check is asked.
constexpr int kWaitSliceMs = 200;
// A status line is at most 512 bytes; a server sending far more without a line break is not
// answering POP3, and is not allowed to fill the memory.
constexpr qsizetype kMaxStatusLine = 64 * 1024;

QString LostText()
{
    return QStringLiteral("The connection to the POP3 server was lost");
}

} // namespace

QString TPop3Answer::ErrorText() const
{
    if (Ok)
        return {};
    const QByteArray text = Status.startsWith("-ERR") ? Status.mid(4).trimmed() : QByteArray();
    return text.isEmpty() ? QStringLiteral("The server refused the request") : QString::fromUtf8(text);
}

const TPop3Answer& TPop3Answer::Accepted() const
{
    if (!Ok)
        throw EPop3Error(ErrorText());
    return *this;
}

struct TPop3Pipeline::TImpl {
    struct TCommand {
        bool MultiLine = false;
        QIODevice* Sink = nullptr;
    };

    CURL* Handle = nullptr;
    curl_socket_t Socket = CURL_SOCKET_BAD;
    std::function<bool()> AbortCheck;
    bool Open = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    QList<QByteArray> ResponseLines;  // the server's lines while libcurl logs in
    QByteArray Outgoing;              // the commands queued
    std::deque<TCommand> Queued;      // their answers' kinds, in order
    std::deque<TCommand> Sent;        // the commands sent and not answered yet
    // What has arrived and is not read yet: In[Begin, End).
    QByteArray In;
    qsizetype Begin = 0;
    qsizetype End = 0;

    ~TImpl() { Close(); }

    void Close()
    {
        if (Handle)
            curl_easy_cleanup(Handle);  // a connection made to be used raw ends without QUIT
        Handle = nullptr;
        Socket = CURL_SOCKET_BAD;
        Open = false;
        Outgoing.clear();
        Queued.clear();
        Sent.clear();
        Begin = End = 0;
    }

    [[noreturn]] void Lost(const QString& reason)
    {
        Close();
        throw EPop3Error(reason);
    }

    bool Aborted() const { return AbortCheck && AbortCheck(); }

    // Waits until the socket is ready, the abort check excepted; raises when the server stalls.
    void Wait(bool forWrite)
    {
        const QDeadlineTimer stall(kStallMs);
        for (;;) {
            if (Aborted())
                Lost(QStringLiteral("The connection was cancelled"));
            if (SocketWaitReady(qintptr(Socket), forWrite, kWaitSliceMs))
                return;
            if (stall.hasExpired())
                Lost(QStringLiteral("The POP3 server did not answer"));
        }
    }

    // Reads what the server sent next (at least one byte) after the unread bytes.
    void Fill()
    {
        if (!Open)
            throw EPop3Error(QStringLiteral("Not connected to the POP3 server"));
        // Asked at every read too, not only while waiting: a server that always answers at once
        // must not keep a cancelled session going.
        if (Aborted())
            Lost(QStringLiteral("The connection was cancelled"));
        if (Begin > 0) {
            std::memmove(In.data(), In.constData() + Begin, size_t(End - Begin));
            End -= Begin;
            Begin = 0;
        }
        if (In.size() - End < kReadSize)
            In.resize(End + kReadSize);
        for (;;) {
            size_t n = 0;
            const CURLcode rc = curl_easy_recv(Handle, In.data() + End, size_t(In.size() - End), &n);
            if (rc == CURLE_OK) {
                if (n == 0)
                    Lost(LostText());
                End += qsizetype(n);
                return;
            }
            if (rc != CURLE_AGAIN)
                Lost(LostText() + QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(rc)));
            Wait(false);
        }
    }

    // The next line (its line break included), read from the connection as needed.
    QByteArray Line()
    {
        for (;;) {
            const void* eol = std::memchr(In.constData() + Begin, '\n', size_t(End - Begin));
            if (eol) {
                const qsizetype stop = static_cast<const char*>(eol) - In.constData() + 1;
                QByteArray line(In.constData() + Begin, stop - Begin);
                Begin = stop;
                return line;
            }
            if (End - Begin > kMaxStatusLine)
                Lost(QStringLiteral("The POP3 server sent a line too long to be an answer"));
            Fill();
        }
    }

    // The lines of a multi-line answer up to its terminating ".", dot-unstuffed, to emit in runs.
    void ReadLines(const std::function<void(const char*, qsizetype)>& emit)
    {
        bool lineStart = true;
        for (;;) {
            if (lineStart) {
                // A line starting with "." is the end (".\r\n") or has its first dot stuffed.
                while (End - Begin < 3) {
                    if (End - Begin >= 1 && In[Begin] != '.')
                        break;
                    if (End - Begin >= 2 && In[Begin + 1] == '\n')
                        break;
                    Fill();
                }
                if (In[Begin] == '.') {
                    if (In[Begin + 1] == '\n') {
                        Begin += 2;
                        return;
                    }
                    if (In[Begin + 1] == '\r' && In[Begin + 2] == '\n') {
                        Begin += 3;
                        return;
                    }
                    ++Begin;
                }
                lineStart = false;
            }
            // Everything up to the next line break followed by a dot goes out in one run.
            qsizetype scan = Begin;
            for (;;) {
                const void* eol = std::memchr(In.constData() + scan, '\n', size_t(End - scan));
                if (!eol) {
                    emit(In.constData() + Begin, End - Begin);
                    Begin = End;
                    break;
                }
                const qsizetype next = static_cast<const char*>(eol) - In.constData() + 1;
                if (next == End || In[next] == '.') {
                    emit(In.constData() + Begin, next - Begin);
                    Begin = next;
                    lineStart = true;
                    break;
                }
                scan = next;
            }
            if (Begin == End)
                Fill();
        }
    }

    static size_t CollectResponseLine(char* data, size_t size, size_t count, void* user)
    {
        auto* d = static_cast<TImpl*>(user);
        d->ResponseLines.append(QByteArray(data, qsizetype(size * count)).trimmed());
        return size * count;
    }
};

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

TPop3Pipeline::TPop3Pipeline()
    : d(std::make_unique<TImpl>())
{
}

TPop3Pipeline::~TPop3Pipeline()
{
    Disconnect();
}

void TPop3Pipeline::SetAbortCheck(std::function<bool()> check)
{
    d->AbortCheck = std::move(check);
}

bool TPop3Pipeline::Connected() const
{
    return d->Open;
}

void TPop3Pipeline::Connect(const TPop3Settings& settings)
{
    Disconnect();
    mailcurl::EnsureInitialized();
    d->Handle = curl_easy_init();
    if (!d->Handle)
        throw EPop3Error(QStringLiteral("Could not create a POP3 connection"));
    CURL* h = d->Handle;
    const QByteArray url = QStringLiteral("pop3://%1:%2/").arg(mailcurl::UrlHost(settings.Host)).arg(settings.Port).toUtf8();
    const QByteArray user = settings.UserName.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    // libcurl greets, asks the capabilities, switches to TLS and logs in, then hands the connection over.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    mailcurl::SetTimeouts(h, settings.ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, d->ErrorBuffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, TImpl::CollectResponseLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, d.get());
    mailcurl::SetAbortCheck(h, &d->AbortCheck);
    mailcurl::SetTls(h, settings.UseTLS, settings.CAFile);
    d->ResponseLines.clear();
    d->ErrorBuffer[0] = 0;
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        QString text;
        for (const QByteArray& line : std::as_const(d->ResponseLines)) {
            if (line.startsWith("-ERR")) {
                TPop3Answer refused;
                refused.Status = line;
                text = refused.ErrorText();
                break;
            }
        }
        if (text.isEmpty() && rc == CURLE_ABORTED_BY_CALLBACK)
            text = QStringLiteral("The connection was cancelled");
        if (text.isEmpty())
            text = d->ErrorBuffer[0] ? QString::fromUtf8(d->ErrorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
        d->Close();
        throw EPop3Error(text);
    }
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &d->Socket) != CURLE_OK || d->Socket == CURL_SOCKET_BAD) {
        d->Close();
        throw EPop3Error(LostText());
    }
    d->Open = true;
}

void TPop3Pipeline::Queue(const QByteArray& command, bool multiLine, QIODevice* sink)
{
    d->Outgoing += command + "\r\n";
    d->Queued.push_back({multiLine, sink});
}

void TPop3Pipeline::Send()
{
    if (!d->Open)
        throw EPop3Error(QStringLiteral("Not connected to the POP3 server"));
    qsizetype done = 0;
    while (done < d->Outgoing.size()) {
        size_t n = 0;
        const CURLcode rc = curl_easy_send(d->Handle, d->Outgoing.constData() + done, size_t(d->Outgoing.size() - done), &n);
        if (rc == CURLE_OK) {
            done += qsizetype(n);
        } else if (rc == CURLE_AGAIN) {
            d->Wait(true);
        } else {
            d->Lost(LostText() + QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(rc)));
        }
    }
    d->Outgoing.clear();
    for (const TImpl::TCommand& command : d->Queued)
        d->Sent.push_back(command);
    d->Queued.clear();
}

int TPop3Pipeline::Pending() const
{
    return int(d->Sent.size());
}

TPop3Answer TPop3Pipeline::Read()
{
    if (d->Sent.empty())
        throw EPop3Error(QStringLiteral("No POP3 answer is due"));
    const TImpl::TCommand command = d->Sent.front();
    TPop3Answer answer;
    answer.Status = d->Line().trimmed();
    d->Sent.pop_front();
    answer.Ok = answer.Status.startsWith("+OK");
    if (!answer.Ok || !command.MultiLine)
        return answer;
    // A sink that cannot take the data (a full disk) fails the command only once the answer is
    // read whole, so that the answers after it stay in step.
    bool sinkFailed = false;
    d->ReadLines([&](const char* data, qsizetype n) {
        if (!command.Sink)
            answer.Data.append(data, n);
        else if (!sinkFailed && command.Sink->write(data, n) != n)
            sinkFailed = true;
    });
    if (sinkFailed)
        throw EPop3Error(QStringLiteral("Could not store the message: %1").arg(command.Sink->errorString()));
    return answer;
}

TPop3Answer TPop3Pipeline::Request(const QByteArray& command, bool multiLine, QIODevice* sink)
{
    Queue(command, multiLine, sink);
    Send();
    while (Pending() > 1)
        Read();
    return Read();
}

bool TPop3Pipeline::Quit()
{
    if (!d->Open)
        return false;
    bool confirmed = false;
    try {
        Queue("QUIT");
        Send();
        TPop3Answer answer;
        while (Pending() > 0) {
            try {
                answer = Read();
            } catch (const EPop3Error&) {
                if (!d->Open)
                    throw;
                answer = {};  // an answer whose sink failed: the ones after it still come
            }
        }
        confirmed = answer.Ok;
    } catch (const EPop3Error&) {
    }
    d->Close();
    return confirmed;
}

void TPop3Pipeline::Disconnect()
{
    if (d->Open)
        Quit();
    d->Close();
}

void TPop3Pipeline::Abandon()
{
    d->Close();
}
