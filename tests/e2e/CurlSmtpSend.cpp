/*
 * Sends one in-memory message over SMTP with a caller-prepared curl handle. TUpload holds the
 * bytes and how far curl has read them. ReadUpload serves them in chunks until none are left.
 * After the transfer, CurlSmtpSend resets the per-call options so later transfers on the handle
 * (POP3 here) do not upload.
 */
#include "CurlSmtpSend.h"

namespace testsupport {

namespace {

struct TUpload {
    QByteArray bytes;
    qsizetype pos = 0;
};

size_t ReadUpload(char* out, size_t size, size_t count, void* source)
{
    auto* upload = static_cast<TUpload*>(source);
    // Copies whatever fits in curl's buffer from what remains. Example: 100 bytes with a 64-byte
    // buffer gives 64, then 36, then 0, and the 0 ends the upload.
    const qsizetype n = qMin(qsizetype(size * count), upload->bytes.size() - upload->pos);
    memcpy(out, upload->bytes.constData() + upload->pos, size_t(n));
    upload->pos += n;
    return size_t(n);
}

} // namespace

CURLcode CurlSmtpSend(CURL* curl, const MailServers& servers, const QString& from, const QStringList& recipients,
                      const QByteArray& message)
{
    TUpload upload{message};
    curl_slist* rcpts = nullptr;
    for (const QString& r : recipients)
        rcpts = curl_slist_append(rcpts, ("<" + r + ">").toUtf8().constData());
    const QByteArray url = QStringLiteral("smtp://%1:%2/").arg(servers.host).arg(servers.smtpPort).toUtf8();
    const QByteArray sender = ("<" + from + ">").toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // The size is given ahead of the upload.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    const CURLcode rc = curl_easy_perform(curl);
    // The option is cleared before the list is freed below, so the handle keeps no pointer to it.
    // Turning UPLOAD off makes later transfers downloads again.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_slist_free_all(rcpts);
    return rc;
}

} // namespace testsupport
