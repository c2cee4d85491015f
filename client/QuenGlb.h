// The mail client's process-wide state and its start-up: the registered window messages that
// other instances and programs send it, the project variables, the registry key of its layouts,
// and the check of its temporary and post-office folders.
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

class tProjectVar;
class TzChainedList;

// Registered message ids, held as the 16-bit values the library compares messages by.
extern quint16 SysCloseMsg;        // "Olvane Quendal System Close"
extern quint16 ShowWindowMsg;      // "Olvane Quendal ShowWindow " + the program's full path
extern quint16 ReleaseResourceMsg; // "Olvane Quendal Release Resource"
extern quint16 ClosingQuendalMsg;  // "Closing Quendal System"; registered, answered by nobody
extern quint16 RestoreMsg;         // "Quendal Restore Message"; registered by the main block

extern tProjectVar* ProjectVar;
extern TzChainedList* ChainedList;
extern bool ChainedStart;
extern QString RegistryBaseKey; // Software\Olvane\Quendal\20020701
extern QString FormInfoKey;     // RegistryBaseKey + "\FormInfo", the main window's layouts
extern QString MainIniFileName;
extern QString UserIniFileName;
extern QString TempDirectory;

inline constexpr char QuendalFormClass[] = "TQuendalForm";
inline constexpr char QuendalCaption[] = "Quendal";

// The start-up: registers the messages, makes the project variables (opening the shared block)
// and the chained-program list, deletes the key of the earlier version, reads the INI files (or,
// in a chained start, the shared block) and checks the folders. Stops with EStartupStopped at the
// first fatal message or refused question; other errors (the shared block, an INI file that
// cannot be written) pass to the caller. The hourglass shows while the folders are read and
// checked.
void InitGlobals(const QStringList& Arguments);
// Frees the project variables (letting go of the shared block) and the chained-program list.
void DoneGlobals();

// True when one argument is "/CHAINED" in any letter case, with blanks around it or not; sets
// ChainedStart.
bool IsChainedStart(const QStringList& Arguments);

// Makes sure the folder exists: asks the user whether to create it when it does not, and creates
// it, one level only. A relative path counts from the program's folder. Stops the start-up when
// the user says No or the folder cannot be made.
void CheckFolder(const QString& Path, const QString& Caption);
// CheckFolder on the post-office folder and its five sub-folders. A sub-folder that is missing
// while exactly one folder beside it has the same name in other letter case ("Inbox" for "InBox")
// is taken to be that one.
void CheckPostOfficeFolders();

// A non-chained start's variables: "Quendal.ini", "QuenUser.ini", "QuenSys.ini" in the data
// folder and "Version.ini".
void LoadIniFiles();
// A chained start's variables, from the shared block: the block must name a user and this
// program.
void CopyInChained();
