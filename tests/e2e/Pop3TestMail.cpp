#include "Pop3TestMail.h"
#include <QDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace pop3test {

namespace {

struct TUpload {
    QByteArray bytes;
    qsizetype pos = 0;
};

size_t ReadUpload(char* out, size_t size, size_t count, void* source)
{
    auto* upload = static_cast<TUpload*>(source);
    const qsizetype n = qMin(qsizetype(size * count), upload->bytes.size() - upload->pos);
    memcpy(out, upload->bytes.constData() + upload->pos, size_t(n));
    upload->pos += n;
    return size_t(n);
}

} // namespace

void Deliver(const testsupport::MailServers& servers, const QString& address, const QByteArray& message)
{
    CURL* curl = curl_easy_init();
    TUpload upload{message};
    const QByteArray url = QStringLiteral("smtp://%1:%2/").arg(servers.host).arg(servers.smtpPort).toUtf8();
    const QByteArray rcpt = ("<" + address + ">").toUtf8();
    curl_slist* rcpts = curl_slist_append(nullptr, rcpt.constData());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<sender@tarnwick.test>");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpts);
    curl_easy_cleanup(curl);
    ASSERT_EQ(rc, CURLE_OK) << error;
}

int MaildirCount(const testsupport::MailServers& servers, const QString& address)
{
    const QString maildir = servers.maildirOf(address);
    return int(QDir(maildir + "/new").entryList(QDir::Files).size() + QDir(maildir + "/cur").entryList(QDir::Files).size());
}

QByteArray SimpleMessage(const QString& to, const QByteArray& subject, const QByteArray& body, const char* bodyType)
{
    return "From: Sender <sender@tarnwick.test>\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject
        + "\r\nMIME-Version: 1.0\r\nContent-Type: text/" + bodyType + "; charset=utf-8\r\n"
          "Content-Transfer-Encoding: 8bit\r\n\r\n"
        + body + "\r\n";
}

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

} // namespace pop3test
