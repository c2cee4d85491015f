// Checks the local test mail servers (scripts/mailservers) with libcurl alone: what the SMTP server accepts
// comes back byte for byte over POP3, both offer TLS with the test CA, and the behaviour other tests rely on
// (rejected recipient, wrong password, dropped connection, envelope record) is there.
#include "CurlSmtpSend.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <curl/curl.h>
#include <gtest/gtest.h>

using testsupport::MailServers;

namespace {

// Curl's write callback. Returning the full count tells curl that everything was taken; a shorter
// count would abort the transfer.
size_t appendToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    static_cast<QByteArray*>(buffer)->append(data, qsizetype(size * count));
    return size * count;
}

enum class Tls { None, Required };

// One libcurl handle, hence one connection that later transfers reuse while it stays open.
class Client {
public:
    // libcurl copies string options, so the temporary UTF-8 buffers may end with each statement.
    // The 30 s limit bounds every transfer. NOSIGNAL keeps curl's timeouts from using signals. On
    // failure curl writes a message into error_.
    Client(const MailServers& servers, const QString& user, const QString& password, Tls tls,
           const QString& caFile)
        : servers_(servers), handle_(curl_easy_init())
    {
        curl_easy_setopt(handle_, CURLOPT_USERNAME, user.toUtf8().constData());
        curl_easy_setopt(handle_, CURLOPT_PASSWORD, password.toUtf8().constData());
        // Required makes curl insist on STARTTLS/STLS and fail without it. None never upgrades the
        // connection.
        curl_easy_setopt(handle_, CURLOPT_USE_SSL, long(tls == Tls::Required ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(handle_, CURLOPT_CAINFO, caFile.toUtf8().constData());
        // With peer and host checks on, the CA file alone decides whether TLS succeeds.
        // TlsFailsWithoutTheTestCa relies on this.
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, appendToBuffer);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &output_);
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    }
    // Uses the servers' password and test CA.
    Client(const MailServers& servers, const QString& user, Tls tls = Tls::None)
        : Client(servers, user, servers.password, tls, servers.caFile)
    {
    }
    ~Client() { curl_easy_cleanup(handle_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    CURLcode send(const QString& from, const QStringList& recipients, const QByteArray& message)
    {
        // Output and error are cleared so that they describe only this send.
        output_.clear();
        error_[0] = '\0';
        return testsupport::CurlSmtpSend(handle_, servers_, from, recipients, message);
    }

    // A POP3 command through libcurl: "" lists, "1" retrieves message 1, a custom request with no body
    // for the rest (DELE).
    CURLcode pop3(const QString& path, const char* customRequest = nullptr)
    {
        // A null customRequest also clears a DELE left from an earlier call on the same handle.
        // NOBODY is set only for custom requests, which have no message to receive.
        curl_easy_setopt(handle_, CURLOPT_URL, url("pop3", servers_.pop3Port, path).constData());
        curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, customRequest);
        curl_easy_setopt(handle_, CURLOPT_NOBODY, long(customRequest != nullptr));
        return perform();
    }

    QByteArray output() const { return output_; }
    // The last reply code curl saw, such as 550 or 535 in the tests below.
    long responseCode() const
    {
        long code = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    QString error() const { return QString::fromUtf8(error_); }

private:
    QByteArray url(const char* scheme, int port, const QString& path) const
    {
        return QStringLiteral("%1://%2:%3/%4").arg(scheme, servers_.host).arg(port).arg(path).toUtf8();
    }
    CURLcode perform()
    {
        output_.clear();
        error_[0] = '\0';
        return curl_easy_perform(handle_);
    }

    // Held by reference, so the MailServers must outlive the Client. The fixture member does.
    const MailServers& servers_;
    CURL* handle_;
    QByteArray output_;
    // Zeroed, so error() is empty before any transfer.
    char error_[CURL_ERROR_SIZE] = {};
};

// Reads the envelope record as one JSON object per line. A line that does not parse, such as the
// empty one after the last '\n', gives an empty object without rcpt_tos and is skipped.
QList<QJsonObject> envelopesTo(const MailServers& servers, const QString& recipient)
{
    QList<QJsonObject> found;
    for (const QByteArray& line : testsupport::readFile(servers.envelopes).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("rcpt_tos").toArray().contains(recipient))
            found.append(entry);
    }
    return found;
}

// Names are prefixed with new/ or cur/, so a failure shows where a file lies.
QStringList maildirFiles(const QString& maildir)
{
    QStringList files;
    for (const char* sub : {"new", "cur"})
        for (const QString& name : QDir(maildir + "/" + sub).entryList(QDir::Files))
            files.append(QString::fromLatin1(sub) + "/" + name);
    return files;
}

QByteArray testMessage(const QString& from, const QString& to)
{
    // The body exercises dot-stuffing and 8-bit text. It has lines starting with one and two dots,
    // a lone dot, and a 900-byte line. It also has an empty line before the last.
    QByteArray m = "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: smoke\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: 8bit\r\n\r\n";
    m += "first line\r\n";
    m += ".leading dot\r\n";
    m += "..two leading dots\r\n";
    m += ".\r\n";                                         // a lone dot must not end the message
    // The literal is split so that 'e' is not read as part of the \x9f escape.
    m += "Gr\xc3\xbc\xc3\x9f" "e, 8-bit text\r\n";
    m += QByteArray(900, 'x') + "\r\n";
    m += "\r\n";
    m += "last line\r\n";
    return m;
}

class MailServersSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        servers = testsupport::mailServers();  // under the test command, missing servers fail here
        // Only an unset variable skips. A set variable whose file cannot be read fails below.
        if (qEnvironmentVariableIsEmpty("TARNWICK_MAILSERVERS"))
            GTEST_SKIP() << "TARNWICK_MAILSERVERS is not set (scripts/test starts the servers)";
        ASSERT_TRUE(servers.available) << "cannot read " << qPrintable(qEnvironmentVariable("TARNWICK_MAILSERVERS"));
        ASSERT_EQ(servers.host, "127.0.0.1");
    }
    MailServers servers;
};

TEST_F(MailServersSmoke, SentMailComesBackByteForByteAndIsDeleted)
{
    const QString address = servers.uniqueAddress("smoke");
    const QByteArray message = testMessage("sender@tarnwick.test", address);
    {
        // A fresh unique address must start with an empty listing.
        Client pop3(servers, address);
        ASSERT_EQ(pop3.pop3(""), CURLE_OK) << qPrintable(pop3.error());
        EXPECT_EQ(pop3.output().trimmed(), QByteArray()) << "a new account starts empty";
    }

    Client smtp(servers, address);
    ASSERT_EQ(smtp.send("sender@tarnwick.test", {address}, message), CURLE_OK) << qPrintable(smtp.error());

    const QList<QJsonObject> envelopes = envelopesTo(servers, address);
    ASSERT_EQ(envelopes.size(), 1);
    EXPECT_EQ(envelopes[0].value("mail_from").toString(), "sender@tarnwick.test");
    EXPECT_EQ(envelopes[0].value("rcpt_tos").toArray(), QJsonArray{address});
    EXPECT_EQ(envelopes[0].value("auth_user").toString(), address);
    EXPECT_FALSE(envelopes[0].value("tls").toBool());
    const QJsonArray files = envelopes[0].value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    // The stored file has LF line ends, so it is compared with a copy whose CRLFs are turned into
    // LFs. replace() works in place, hence the copy.
    EXPECT_EQ(testsupport::readFile(files[0].toString()), QByteArray(message).replace("\r\n", "\n"));

    {
        Client pop3(servers, address);
        ASSERT_EQ(pop3.pop3(""), CURLE_OK) << qPrintable(pop3.error());
        // The listing gives message 1 with the same size as the bytes sent.
        EXPECT_EQ(pop3.output(), "1 " + QByteArray::number(message.size()) + "\r\n");
        ASSERT_EQ(pop3.pop3("1"), CURLE_OK) << qPrintable(pop3.error());
        // The dotted lines and the lone dot must come back exactly as sent.
        EXPECT_EQ(pop3.output(), message);
        ASSERT_EQ(pop3.pop3("1", "DELE"), CURLE_OK) << qPrintable(pop3.error());
    } // QUIT: dovecot removes the message now

    Client pop3(servers, address);
    ASSERT_EQ(pop3.pop3(""), CURLE_OK) << qPrintable(pop3.error());
    EXPECT_EQ(pop3.output().trimmed(), QByteArray());
    // An empty Maildir shows the deletion reached the disk.
    EXPECT_EQ(maildirFiles(servers.maildirOf(address)), QStringList());
}

TEST_F(MailServersSmoke, TheMainAccountLogsIn)
{
    ASSERT_FALSE(servers.user.isEmpty());
    Client pop3(servers, servers.user);
    EXPECT_EQ(pop3.pop3(""), CURLE_OK) << qPrintable(pop3.error());
    // The maildir key must name a folder with a cur subfolder.
    EXPECT_TRUE(QDir(servers.maildir + "/cur").exists()) << "the maildir key names the Maildir dovecot serves";
}

TEST_F(MailServersSmoke, StartTlsAndStlsVerifyAgainstTheTestCa)
{
    const QString address = servers.uniqueAddress("smoke-tls");
    const QByteArray message = testMessage("sender@tarnwick.test", address);

    // TLS is required for both the SMTP send and the POP3 fetch.
    Client smtp(servers, address, Tls::Required);
    ASSERT_EQ(smtp.send("sender@tarnwick.test", {address}, message), CURLE_OK) << qPrintable(smtp.error());
    const QList<QJsonObject> envelopes = envelopesTo(servers, address);
    ASSERT_EQ(envelopes.size(), 1);
    EXPECT_TRUE(envelopes[0].value("tls").toBool());

    Client pop3(servers, address, Tls::Required);
    ASSERT_EQ(pop3.pop3("1"), CURLE_OK) << qPrintable(pop3.error());
    EXPECT_EQ(pop3.output(), message);
}

TEST_F(MailServersSmoke, TlsFailsWithoutTheTestCa)
{
    // The system's CAs do not know the test CA: the certificate really is checked.
    const QString systemCas = "/etc/ssl/certs/ca-certificates.crt";
    const QString address = servers.uniqueAddress("smoke-ca");
    // Without the test CA, verification fails on both SMTP and POP3.
    Client smtp(servers, address, servers.password, Tls::Required, systemCas);
    EXPECT_EQ(smtp.send("sender@tarnwick.test", {address}, "Subject: x\r\n\r\nx\r\n"),
              CURLE_PEER_FAILED_VERIFICATION);
    Client pop3(servers, address, servers.password, Tls::Required, systemCas);
    EXPECT_EQ(pop3.pop3(""), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(MailServersSmoke, RejectedRecipientAndWrongPassword)
{
    const QString address = servers.uniqueAddress("smoke-reject");
    Client smtp(servers, address);
    // The test server is expected to refuse this recipient with 550 and record no envelope for it.
    EXPECT_NE(smtp.send("sender@tarnwick.test", {"reject@tarnwick.test"}, "Subject: x\r\n\r\nx\r\n"), CURLE_OK);
    EXPECT_EQ(smtp.responseCode(), 550);
    EXPECT_TRUE(envelopesTo(servers, "reject@tarnwick.test").isEmpty());

    // A wrong password must give 535 and CURLE_LOGIN_DENIED. No envelope may be recorded for the
    // address.
    Client wrongSmtp(servers, address, "wrong", Tls::None, servers.caFile);
    EXPECT_EQ(wrongSmtp.send("sender@tarnwick.test", {address}, "Subject: x\r\n\r\nx\r\n"), CURLE_LOGIN_DENIED);
    EXPECT_EQ(wrongSmtp.responseCode(), 535);
    Client wrongPop3(servers, address, "wrong", Tls::None, servers.caFile);
    EXPECT_EQ(wrongPop3.pop3(""), CURLE_LOGIN_DENIED);
    EXPECT_TRUE(envelopesTo(servers, address).isEmpty());
}

TEST_F(MailServersSmoke, DropSenderClosesTheSessionAfterItsMessages)
{
    const QString address = servers.uniqueAddress("smoke-drop");
    const QString sender = MailServers::dropAfterSender(1);
    {
        Client smtp(servers, address);
        EXPECT_EQ(smtp.send(sender, {address}, "Subject: one\r\n\r\n1\r\n"), CURLE_OK) << qPrintable(smtp.error());
        // The same handle reuses its connection, so this second send is in the same session as the
        // first.
        EXPECT_EQ(smtp.send(sender, {address}, "Subject: two\r\n\r\n2\r\n"), CURLE_RECV_ERROR)
            << "the server closes the connection instead of answering MAIL";
    }
    EXPECT_EQ(envelopesTo(servers, address).size(), 1);

    // The count is per session: a new connection accepts a message again.
    Client smtp(servers, address);
    EXPECT_EQ(smtp.send(sender, {address}, "Subject: three\r\n\r\n3\r\n"), CURLE_OK) << qPrintable(smtp.error());
    EXPECT_EQ(envelopesTo(servers, address).size(), 2);
}

} // namespace
