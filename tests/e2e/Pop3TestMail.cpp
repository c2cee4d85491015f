/*
 * Makes the mail the POP3 tests work on and counts what the server holds. Deliver hands a message
 * to the local SMTP server through curl, and MaildirCount reads the account's Maildir on disk,
 * bypassing POP3. The tests deliver first, then compare MaildirCount before and after QUIT.
 */
#include "Pop3TestMail.h"
#include "CurlSmtpSend.h"
#include <QDir>
#include <gtest/gtest.h>

namespace pop3test {

void Deliver(const testsupport::MailServers& servers, const QString& address, const QByteArray& message)
{
    CURL* curl = curl_easy_init();
    char error[CURL_ERROR_SIZE] = {};
    // Both time limits and signal-free waits bound a stuck delivery. On failure, curl fills the
    // error buffer, which the assertion prints.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = testsupport::CurlSmtpSend(curl, servers, QStringLiteral("sender@tarnwick.test"), {address}, message);
    // Cleaned up before the assertion, because a failing ASSERT_EQ returns from this function at
    // once.
    curl_easy_cleanup(curl);
    ASSERT_EQ(rc, CURLE_OK) << error;
}

int MaildirCount(const testsupport::MailServers& servers, const QString& address)
{
    const QString maildir = servers.maildirOf(address);
    // Counts both Maildir folders, new and cur, so a message is counted whether or not the server
    // has moved it out of new.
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
