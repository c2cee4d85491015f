// The files of a received mail: attachment files and the inbox mail file, each written under a
// temporary name in its folder and renamed into place when complete, never over an existing file.
#pragma once
#include "core/uMailFileNames.h"
#include "util/uSaveFile.h"
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The inbox mail file of one received message (the reduced mail-file form).
struct TInboxMail {
    QString From;
    QString To;
    QString Cc;
    QString Subject;
    QString Body;
    // When not empty, the body as UTF-8, written instead of Body: a large body is then held once,
    // in its smaller form.
    QByteArray BodyUtf8;
    QStringList AttachmentPaths;  // full paths of the saved attachment files
};

// Writes the inbox mail file to path (UTF-8, no declaration, no white space between elements), each
// text escaped for XML as it is written. Raises EInOutError.
void WriteInboxFile(const TInboxMail& mail, const QString& path);
// Writes the inbox mail file to path, a new file, and waits until it is on the disk; on a failure
// the file is removed again. Raises EInOutError.
void WriteInboxFileToDisk(const TInboxMail& mail, const QString& path);
