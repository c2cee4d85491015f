#pragma once
// libcurl set-up shared by the mail clients; included only by mail/*.cpp.
#include <QString>
#include <curl/curl.h>
#include <functional>

namespace mailcurl {

// The host as it stands in a URL: trimmed, an IPv6 address put in brackets unless it has them.
QString UrlHost(const QString& host);

// Initialises libcurl once per process, before the first handle is made.
void EnsureInitialized();

// Connection limits: connecting gives up after connectTimeoutMs, and a transfer that moves not a
// byte for two minutes fails, so a stalled server cannot freeze the caller. No signals are used,
// since the clients run on worker threads.
void SetTimeouts(CURL* curl, long connectTimeoutMs);

// TLS as the mail clients use it: required or not at all, at least TLS 1.2, the server's certificate
// and name checked. The certificates trusted are caFile's, else SSL_CERT_FILE's, else the system's.
void SetTls(CURL* curl, bool requireTls, const QString& caFile);

// The transfer stops as soon as *check (when set) says so; check must outlive the handle's transfers.
void SetAbortCheck(CURL* curl, const std::function<bool()>* check);

} // namespace mailcurl
