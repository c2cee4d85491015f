// Reading the start of many files at little cost: one open, reads straight from the system into
// the caller's buffer, no buffering (a general file class reads ahead in pieces larger than a
// few kilobytes). Only a regular file is opened, without waiting: a named pipe listed among the
// files is refused.
#pragma once
#include <QByteArray>
#include <QString>

class TFileHead {
public:
    TFileHead() = default;
    ~TFileHead() { Close(); }
    TFileHead(const TFileHead&) = delete;
    TFileHead& operator=(const TFileHead&) = delete;

    // Opens the file for reading; false when it cannot be opened or is no regular file. An open
    // file is closed first.
    bool Open(const QString& Path);
    // Appends up to Count bytes that follow what was read so far to Bytes; the number appended,
    // 0 at the end of the file, -1 when the read failed (Bytes then as before).
    qint64 ReadMore(QByteArray& Bytes, qint64 Count);
    // The size of the open file as it stands now; -1 when no file is open or it cannot be told.
    qint64 Size() const;
    void Close();

private:
    int FHandle = -1;
};
