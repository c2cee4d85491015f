// The receiver's journal: a hidden file in the inbox folder that carries two things over a pass
// that was killed or whose connection the server ended:
// - the messages stored (inbox file written) whose deletion on the server no QUIT has confirmed
//   yet; a later pass deletes such a message without storing it again;
// - the files that the message in work is writing; when the pass dies before that message's inbox
//   file is written, the next pass removes them (the message is still on the server and comes
//   again).
// Two messages may be in work at once (one being written while the next is transferred): each
// line names the message it belongs to by a number that the journal hands out.
// Lines are appended as things happen, so a pass costs one short line per file and per message;
// each pass begins by reading the journal and removing what a dead pass left, and ends by writing
// it anew with only the records still open. The journal belongs to its folder: one receiver
// works on an inbox folder at a time (a second Pelvor is refused at its start).
#pragma once
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <memory>

class TReceiveJournal {
public:
    TReceiveJournal();
    ~TReceiveJournal();
    TReceiveJournal(const TReceiveJournal&) = delete;
    TReceiveJournal& operator=(const TReceiveJournal&) = delete;

    // The journal's file name inside the inbox folder.
    static QString FileName();

    // Reads the journal of the folder (ending in "/") and removes the files of a message that a
    // dead pass left unfinished. A folder where no journal can be kept gives an empty one whose
    // AddFile and AddStored raise.
    void Open(const QString& folder);
    // Writes the journal anew with the records alone (removes it when none are left) and closes
    // it. Raises nothing.
    void Close();

    bool IsStored(const QString& account, const QByteArray& key) const;
    QSet<QByteArray> StoredKeys(const QString& account) const;

    // A number for a message in work, naming it in the calls below (0 is the one the calls without
    // a number use). The calls may come from two threads, each working on a message of its own.
    int NewMessage();
    // Before a file of the message in work is created. Raises EInOutError.
    void AddFile(const QString& path, int message = 0);
    // The message's files are written and on the disk: they stay, and the message is recorded as
    // stored. The record is handed to the system before this returns, so a killed process keeps
    // it; it is on the disk once MakeDurable returns. Raises EInOutError.
    void AddStored(const QString& account, const QByteArray& key, int message = 0);
    // Puts the records added so far on the disk (one wait for the disk for many messages: a
    // record lost with the machine only makes a message come twice, its files being on the disk
    // before it is recorded). Raises EInOutError.
    void MakeDurable();
    // The files of the message in work were removed after its failure. Raises nothing.
    void DropFiles(int message = 0);
    // Takes records away: the deletion was confirmed, or the message is no longer on the server.
    void Forget(const QString& account, const QSet<QByteArray>& keys);

private:
    void Append(const QByteArray& line, bool durable);
    void WriteRecords();

    QString FPath;
    std::unique_ptr<QFile> FFile;  // open for appending while the journal is in use
    QString FOpenError;
    QHash<QString, QSet<QByteArray>> FStored;  // account -> keys
    int FLastMessage = 0;
    mutable QMutex FLock;  // the file and the records, for calls from two threads
};
