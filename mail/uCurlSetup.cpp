/*
 * Configures libcurl easy handles for the mail clients: a process-wide init guarded by a once
 * flag, then per-handle timeouts, TLS and an abort check that libcurl polls through its progress
 * callback, which reaches the caller's std::function through a stored pointer.
 */
#include "uCurlSetup.h"
#include <QFile>
#include <mutex>

namespace mailcurl {

// Only a host with a colon and no leading bracket changes: "::1" becomes "[::1]", while
// "mail.example.org" and "[::1]" come back just trimmed.
QString UrlHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.contains(QLatin1Char(':')) && !trimmed.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + trimmed + QLatin1Char(']');
    return trimmed;
}

namespace {

int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer; an empty function never aborts.
    const auto* check = static_cast<const std::function<bool()>*>(user);
    return *check && (*check)() ? 1 : 0;
}

} // namespace

void EnsureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetTimeouts(CURL* curl, long connectTimeoutMs)
{
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
}

void SetTls(CURL* curl, bool requireTls, const QString& caFile)
{
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!requireTls)
        return;
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty caFile falls back to the environment variable; when both are empty, CAINFO is left
    // unset and libcurl keeps its default store.
    const QByteArray trusted = !caFile.isEmpty() ? QFile::encodeName(caFile) : qgetenv("SSL_CERT_FILE");
    if (!trusted.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, trusted.constData());
}

void SetAbortCheck(CURL* curl, const std::function<bool()>* check)
{
    // Progress callbacks are off by default, so without this CheckAbort would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, check);
}

} // namespace mailcurl
