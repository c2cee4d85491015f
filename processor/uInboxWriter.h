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
    QStringList AttachmentPaths;  // full paths of the saved attachment files
};

// Writes the inbox mail file to path (UTF-8, no declaration). Raises EInOutError.
void WriteInboxFile(const TInboxMail& mail, const QString& path);
