// The composer's rules apart from its window: splitting an address field into addresses, the
// test an address must pass before a mail goes to the outbox, and the attachment files: their
// Base64 data read from a local file, and extracted into a folder under a safe name that reuses
// a file holding the same bytes and never replaces another one.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The addresses of an address field: its text split at every ";" (a line break separates
// nothing), each piece trimmed, empty pieces dropped.
QStringList SplitAddresses(const QString& Text);

// An address the outbox takes: at most 254 characters, no blank or control character, exactly one
// "@" with text before it and a "." after it, not ending in "." or "@".
bool IsValidAddress(const QString& A);

// The name without its folder; both "/" and "\" end a folder part (names from Windows mail files).
QString BareName(const QString& Filename);

// The Base64 text of the whole file, encoded as it is read. Raises EInOutError when the file
// cannot be opened or read.
QByteArray EncodeFileBase64(const QString& Path);

// The bare, safe file name an attachment called Name is extracted under (before a number is added
// to a name taken); the name a save to a chosen file proposes, too.
QString ExtractedName(const QString& Name);

// Writes an attachment into Folder under the safe form of Name (ExtractedName): the name, then "name (1).ext",
// and so on; the first of them that holds exactly Bytes already is taken as it is, else the first
// free one is written (atomically). Gives the path. Raises EInOutError when the file cannot be
// written.
QString ExtractAttachmentFile(const QString& Folder, const QString& Name, const QByteArray& Bytes);

// True when the file at Path holds exactly Bytes.
bool FileHoldsBytes(const QString& Path, const QByteArray& Bytes);
