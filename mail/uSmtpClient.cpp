#include "uSmtpClient.h"
#include "uCurlSetup.h"
#include "uMessageBuilder.h"
#include "platform/uSocketProbe.h"
#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Hands the message from the thread that writes it to libcurl's read callback, holding at most a
// small window of it: the message is produced while it is sent.
class TMessagePipe {
public:
    // Writer side: blocks while the window is full; false once the reader has given up.
    bool Push(const char* data, qsizetype size)
    {
        std::unique_lock lock(FMutex);
        while (size > 0) {
            FChanged.wait(lock, [this] { return FClosed || FBuffer.size() < WindowSize; });
            if (FClosed)
                return false;
            const qsizetype take = std::min(size, WindowSize - FBuffer.size());
            FBuffer.append(data, take);
            data += take;
            size -= take;
            FChanged.notify_all();
        }
        return true;
    }
    // Writer side: the message is complete.
    void Finish() { End(false, QString()); }
    // Writer side: the message could not be written; the transfer is to fail, not to end early.
    void Fail(const QString& error) { End(true, error); }
    // Reader side: up to max bytes; 0 at the end of the message; -1 when the writer failed.
    qsizetype Pull(char* out, qsizetype max)
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return !FBuffer.isEmpty() || FFinished; });
        if (FBuffer.isEmpty())
            return FFailed ? -1 : 0;
        const qsizetype take = std::min(max, FBuffer.size());
        memcpy(out, FBuffer.constData(), size_t(take));
        FBuffer.remove(0, take);
        FChanged.notify_all();
        return take;
    }
    // Reader side: no more data is wanted; a waiting writer returns.
    void Close()
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
        FChanged.notify_all();
    }
    // True when the writer failed; error is its reason, which may be empty.
    bool Failed(QString& error)
    {
        std::lock_guard lock(FMutex);
        error = FError;
        return FFailed;
    }

private:
    void End(bool failed, const QString& error)
    {
        std::lock_guard lock(FMutex);
        FFinished = true;
        FFailed = failed;
        FError = error;
        FChanged.notify_all();
    }

    static constexpr qsizetype WindowSize = 256 * 1024;
    std::mutex FMutex;
    std::condition_variable FChanged;
    QByteArray FBuffer;
    bool FFinished = false;
    bool FFailed = false;
    bool FClosed = false;
    QString FError;
};

size_t DiscardWrite(char*, size_t size, size_t count, void*) { return size * count; }

size_t ReadFromPipe(char* buffer, size_t size, size_t count, void* userdata)
{
    const qsizetype got = static_cast<TMessagePipe*>(userdata)->Pull(buffer, qsizetype(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

} // namespace

struct TSmtpClient::TImpl {
    TSmtpSettings Settings;
    std::function<bool()> AbortCheck;
    CURL* Curl = nullptr;
    bool LoggedIn = false;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    // What the debug callback saw of the current exchange.
    bool AuthSent = false;
    int Answers = 0;      // replies other than 421 (closing)
    QString LastRefusal;  // the server's last reply with a 4xx or 5xx code

    // Watches the protocol lines: whether a login was tried, and the server's last refusal, which
    // names the reason better than libcurl's own text. Credentials are never kept.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* clientp)
    {
        auto* self = static_cast<TImpl*>(clientp);
        if (type == CURLINFO_HEADER_OUT && size >= 5 && qstrnicmp(data, "AUTH ", 5) == 0)
            self->AuthSent = true;
        else if (type == CURLINFO_HEADER_IN) {
            if (size < 3 || qstrncmp(data, "421", 3) != 0)
                ++self->Answers;
            if (size > 0 && (data[0] == '4' || data[0] == '5'))
                self->LastRefusal = QString::fromUtf8(data, qsizetype(size)).trimmed();
        }
        return 0;
    }

    QByteArray Url() const
    {
        CURLU* url = curl_url();
        const QString host = mailcurl::UrlHost(Settings.Host);
        // The path of an SMTP address is the name the client greets with.
        const bool ok = curl_url_set(url, CURLUPART_SCHEME, "smtp", 0) == CURLUE_OK
            && curl_url_set(url, CURLUPART_HOST, host.toUtf8().constData(), 0) == CURLUE_OK
            && curl_url_set(url, CURLUPART_PORT, QByteArray::number(Settings.Port).constData(), 0) == CURLUE_OK
            && curl_url_set(url, CURLUPART_PATH, ("/" + Settings.HeloName).toUtf8().constData(), CURLU_URLENCODE) == CURLUE_OK;
        char* text = nullptr;
        QByteArray result;
        if (ok && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = text;
        curl_free(text);
        curl_url_cleanup(url);
        if (result.isEmpty())
            throw ESmtpError(TSmtpStage::Connect,
                QStringLiteral("Invalid SMTP server address %1:%2").arg(Settings.Host).arg(Settings.Port));
        return result;
    }

    void Open()
    {
        mailcurl::EnsureInitialized();
        Curl = curl_easy_init();
        if (!Curl)
            throw ESmtpError(TSmtpStage::Connect, QStringLiteral("The SMTP client could not be created"));
        const QByteArray url = Url();
        curl_easy_setopt(Curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "smtp");
        curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, ErrorBuffer);
        mailcurl::SetTimeouts(Curl, Settings.ConnectTimeoutMs);
        // One connection, kept however long the caller pauses between two mails.
        curl_easy_setopt(Curl, CURLOPT_MAXCONNECTS, 1L);
        curl_easy_setopt(Curl, CURLOPT_MAXAGE_CONN, 24L * 3600L);
        if (!Settings.UserName.isEmpty()) {
            curl_easy_setopt(Curl, CURLOPT_USERNAME, Settings.UserName.toUtf8().constData());
            curl_easy_setopt(Curl, CURLOPT_PASSWORD, Settings.Password.toUtf8().constData());
            // The plain user-name-and-password logins, LOGIN or PLAIN, whichever the server offers.
            curl_easy_setopt(Curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN;AUTH=PLAIN");
        }
        mailcurl::SetTls(Curl, Settings.RequireTls, Settings.CaFile);
        mailcurl::SetAbortCheck(Curl, &AbortCheck);
        curl_easy_setopt(Curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(Curl, CURLOPT_DEBUGFUNCTION, &TImpl::OnDebug);
        curl_easy_setopt(Curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &DiscardWrite);
    }

    void Close()
    {
        if (Curl)
            curl_easy_cleanup(Curl);
        Curl = nullptr;
        LoggedIn = false;
    }

    CURLcode Perform()
    {
        ErrorBuffer[0] = '\0';
        AuthSent = false;
        Answers = 0;
        LastRefusal.clear();
        return curl_easy_perform(Curl);
    }

    // libcurl's description of the failure, with the server's refusal when there was one.
    QString ErrorText(CURLcode code) const
    {
        QString text = ErrorBuffer[0] ? QString::fromUtf8(ErrorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_ABORTED_BY_CALLBACK)
            text = QStringLiteral("Operation aborted");
        else if (!LastRefusal.isEmpty())
            text += QStringLiteral(" (") + LastRefusal + QLatin1Char(')');
        return text;
    }
};

TSmtpClient::TSmtpClient()
    : FImpl(std::make_unique<TImpl>())
{
}

TSmtpClient::~TSmtpClient() { Disconnect(); }

void TSmtpClient::Setup(const TSmtpSettings& settings)
{
    Disconnect();
    FImpl->Settings = settings;
}

const TSmtpSettings& TSmtpClient::Settings() const { return FImpl->Settings; }

void TSmtpClient::SetAbortCheck(std::function<bool()> abortCheck) { FImpl->AbortCheck = std::move(abortCheck); }

void TSmtpClient::Connect()
{
    Disconnect();
    FImpl->Open();
    CURL* curl = FImpl->Curl;
    // libcurl connects, switches to TLS and logs in before the first command of a transfer; a NOOP
    // is the transfer that does nothing else, and the connection stays open for the mails.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    const CURLcode code = FImpl->Perform();
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    const bool wantsLogin = !FImpl->Settings.UserName.isEmpty();
    if (code != CURLE_OK) {
        const TSmtpStage stage = code == CURLE_LOGIN_DENIED || FImpl->AuthSent ? TSmtpStage::Login : TSmtpStage::Connect;
        const QString text = FImpl->ErrorText(code);
        FImpl->Close();
        throw ESmtpError(stage, text);
    }
    if (wantsLogin && !FImpl->AuthSent) {
        // libcurl logs in only with a method the server announces.
        FImpl->Close();
        throw ESmtpError(TSmtpStage::Login, QStringLiteral("The server offers no login by user name and password"));
    }
    FImpl->LoggedIn = true;
}

bool TSmtpClient::Connected() const
{
    if (!FImpl->Curl || !FImpl->LoggedIn)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(FImpl->Curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return false;
    return !SocketPeerGone(qintptr(socket));
}

void TSmtpClient::Send(const TMimeMessage& message)
{
    if (!FImpl->Curl || !FImpl->LoggedIn)
        throw ESmtpError(TSmtpStage::Send, QStringLiteral("Not connected to the SMTP server"));
    CURL* curl = FImpl->Curl;
    curl_slist* recipients = nullptr;
    for (const QString& address : message.EnvelopeRecipients())
        recipients = curl_slist_append(recipients, address.toUtf8().constData());
    TMessagePipe pipe;
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, message.EnvelopeSender().toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFromPipe);
    curl_easy_setopt(curl, CURLOPT_READDATA, &pipe);

    std::thread writer([&message, &pipe] {
        try {
            message.WriteTo([&pipe](const char* data, qsizetype size) { return pipe.Push(data, size); });
            pipe.Finish();
        } catch (const Exception& e) {
            pipe.Fail(e.Message());
        } catch (const std::exception& e) {
            // Nothing may leave the thread (that would end the program): the send fails instead.
            pipe.Fail(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            pipe.Fail(QString());
        }
    });
    const CURLcode code = FImpl->Perform();
    pipe.Close();
    writer.join();

    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_slist_free_all(recipients);
    if (code == CURLE_OK)
        return;
    QString writeError;
    if (pipe.Failed(writeError))
        throw EMessageBuildError(writeError.isEmpty() ? QStringLiteral("The message could not be written") : writeError);
    // A kept connection that failed before the server answered anything (or only said it closes):
    // the server had let it go, and none of this mail reached it.
    long newConnections = -1;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &newConnections);
    const bool dropped = newConnections == 0 && FImpl->Answers == 0 && code != CURLE_ABORTED_BY_CALLBACK;
    const QString text = FImpl->ErrorText(code);
    if (dropped)
        FImpl->Close();
    throw ESmtpError(dropped ? TSmtpStage::Dropped : TSmtpStage::Send, text);
}

void TSmtpClient::Disconnect() { FImpl->Close(); }
