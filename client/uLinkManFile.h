// The contact list "LinkMan.xml": one element per contact under the root element (written as
// "attribute" with the id "PH" + yyMMdd), each holding the text elements firstname, lastname,
// emailaddr, createtime and lastlinktime. Reading finds contacts at any depth, several in one
// element too; adding appends to the root; deleting removes exactly the contact a listed one came
// from. Every change writes the whole document back in one step, keeping everything else it held
// (comments and processing instructions too).
#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// The contact list of the program folder (with its closing "/").
QString LinkManFileName(const QString& ProgramFolder);

// One contact as the lists show it, and which contact of the file it was read as: the Occurrence-th (from 0)
// among the contacts of the file with the same three texts, in reading order.
struct TLinkMan {
    QString FirstName;
    QString LastName;
    QString EmailAddr;
    int Occurrence = 0;

    bool SameTexts(const TLinkMan& other) const
    {
        return FirstName == other.FirstName && LastName == other.LastName && EmailAddr == other.EmailAddr;
    }
};

// Every contact of the file in document order. Each element below the root that has element
// children is searched, however deep: among its children, a firstname element holding text only
// (or nothing) starts a contact, and a lastname or emailaddr element belongs to the contact
// started last; those before the element's first firstname belong to its first contact, and make
// one with an empty first name when no firstname follows. The first of each field in a contact
// counts; a missing one is empty. The time grows with the file's size only. No file: no
// contacts. A file that cannot be read or has no root element raises EInOutError "Unable to load
// the link man file : " + path + CR + the reason.
QList<TLinkMan> ReadLinkMen(const QString& Path);

// Appends one contact: id "PH" + yyMMdd of the first reading of the clock, createtime from it and
// lastlinktime from a second reading, both yyyyMMddhhmmss. When the file does not exist, the
// folder and a file with the root element "LinkMan" are made. A file that cannot be read is left
// alone and raises as ReadLinkMen does; a failed write raises EInOutError, the file unchanged.
using TLinkManClock = std::function<QDateTime()>;
void AppendLinkMan(const QString& Path, const QString& FirstName, const QString& LastName, const QString& EmailAddr,
                   const TLinkManClock& Now = &QDateTime::currentDateTime);

// Removes the contact that Contact was read as (same texts, same occurrence) and writes the file:
// its whole element when that holds no other contact, else only its own children (from its first
// field up to the next firstname); every other contact stays as it was. False, and nothing
// written, when the file holds no such contact any more. Raises as AppendLinkMan does.
bool DeleteLinkMan(const QString& Path, const TLinkMan& Contact);

// The contact list of the running client: LinkManFileName of the project variables' program
// folder (the folder of the executable before the start-up has made them).
QString LinkManFileName();
