// Names of the files the suite writes from mail: attachment files under a bare, safe name that
// takes no existing file's place, and mail files named by the second they are written in.
#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>

// A bare file name that is safe inside a folder: no folder parts, no control characters, not "."
// or ".."; an empty result becomes "attachment" with the usual suffix of mimeType.
QString SafeAttachmentName(const QString& name, const QString& mimeType);

// The n-th alternative of a file name: name itself for 0, else "base (n).suffix" ("README (n)"
// for a name without a suffix).
QString NumberedName(const QString& name, int n);

// folder + name when no such file exists, else folder + "base (n).suffix" with the smallest free n.
QString FreeAttachmentPath(const QString& folder, const QString& name);

// The free-name search for attachment files, remembering per folder and name the number after the
// last one it gave: many attachments of one name then cost one probe each, where a search from
// "(1)" every time would cost as many probes as there are files of that name already.
// A name it gave stays taken until ForgetGiven, its file written yet or not: names may be given to several
// files before any of them is written ("a.txt" twice and then "a (1).txt" must not share a file).
class TAttachmentNames {
public:
    // folder + name, or folder + "base (n).suffix" with the next free n from the one remembered.
    QString FreePath(const QString& folder, const QString& name);
    // The names given so far count as taken no more than any other name: their files were written
    // or removed since, so the folder tells.
    void ForgetGiven() { FGiven.clear(); }
    // A path given out whose file was removed again (its mail is taken later): it may be given again,
    // so that the mail then gets the names it would have had.
    void GiveBack(const QString& path);
    // How often a name was tried against the folder, all calls together.
    qint64 Probes() const { return FProbes; }

private:
    bool Exists(const QString& path);

    struct TGiven {
        QString Key;     // as in FNext
        int Number = 0;  // of the numbered name; 0: the name itself
    };
    QHash<QString, int> FNext;      // folder + "/" + name -> the number to try first
    QHash<QString, TGiven> FGiven;  // the paths given out since ForgetGiven
    qint64 FProbes = 0;
};

// folder + when as "yyyymmddhhnnss" + ".xml"; a name taken already gives the next free second.
QString FreeInboxPath(const QString& folder, const QDateTime& when);
