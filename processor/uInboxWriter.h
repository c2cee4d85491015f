// The files of a received mail: attachment files and the inbox mail file, each written under a
// temporary name in its folder and renamed into place when complete, never over an existing file.
#pragma once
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

// A bare file name that is safe inside a folder: no folder parts, no control characters, not "."
// or ".."; an empty result becomes "attachment" with the usual suffix of mimeType.
QString SafeAttachmentName(const QString& name, const QString& mimeType);

// folder + name when no such file exists, else folder + "base (n).suffix" with the smallest free n.
QString FreeAttachmentPath(const QString& folder, const QString& name);

// The free-name search for attachment files, remembering per folder and name the number after the
// last one it gave: many attachments of one name then cost one probe each, where a search from
// "(1)" every time would cost as many probes as there are files of that name already.
class TAttachmentNames {
public:
    // folder + name, or folder + "base (n).suffix" with the next free n from the one remembered.
    QString FreePath(const QString& folder, const QString& name);
    // How often a name was tried against the folder, all calls together.
    qint64 Probes() const { return FProbes; }

private:
    bool Exists(const QString& path);

    QHash<QString, int> FNext;  // folder + "/" + name -> the number to try first
    qint64 FProbes = 0;
};

// folder + when as "yyyymmddhhnnss" + ".xml"; a name taken already gives the next free second.
QString FreeInboxPath(const QString& folder, const QDateTime& when);

// Writes the inbox mail file to path (UTF-8, no declaration, no white space between elements), each
// text escaped for XML as it is written. Raises EInOutError.
void WriteInboxFile(const TInboxMail& mail, const QString& path);
// Writes the inbox mail file to path, a new file, and waits until it is on the disk; on a failure
// the file is removed again. Raises EInOutError.
void WriteInboxFileToDisk(const TInboxMail& mail, const QString& path);
