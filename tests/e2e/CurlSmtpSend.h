// Hands a message to the local SMTP server with libcurl alone, for tests that need mail delivered
// without the sender under test.
#pragma once
#include "TestSupport.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <curl/curl.h>

namespace testsupport {

// Sends message from "from" to recipients over curl's connection to the servers' SMTP port; login,
// TLS and time limits are the caller's settings on curl. The handle is left ready for other transfers.
CURLcode CurlSmtpSend(CURL* curl, const MailServers& servers, const QString& from, const QStringList& recipients,
                      const QByteArray& message);

} // namespace testsupport
