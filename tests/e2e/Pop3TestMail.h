// Mail for the POP3 tests: messages are handed to the local SMTP server, which delivers them into
// the account's Maildir that dovecot serves.
#pragma once
#include "TestSupport.h"
#include <QByteArray>
#include <QString>

namespace pop3test {

// Delivers one message (CRLF line ends) to address; fails the calling test when it is refused.
void Deliver(const testsupport::MailServers& servers, const QString& address, const QByteArray& message);
// Messages waiting in the account's Maildir (new and cur).
int MaildirCount(const testsupport::MailServers& servers, const QString& address);
// A message with a subject and a plain or HTML body (bodyType "plain" or "html").
QByteArray SimpleMessage(const QString& to, const QByteArray& subject, const QByteArray& body,
                         const char* bodyType = "plain");
// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray Base64Lines(const QByteArray& bytes);

} // namespace pop3test
