/*
 * Builds the mail client's process-wide state at start-up and frees it again. InitGlobals first
 * frees any earlier state. It then registers the application messages, creates ProjectVar and
 * ChainedList, and fixes the registry key and INI paths. After checking the temporary folder, it
 * fills ProjectVar either from the shared block (a chained start, through CopyInChained) or from
 * the INI files, which it then writes to the block. Only then does it check the post-office
 * folders, whose names ProjectVar must already hold. The failed checks in this file end in
 * StopStartup or StopStartupRefused.
 */
#include "QuenGlb.h"
#include "QuenPvar.h"
#include "uStartupStop.h"
#include "util/Zexertns.h"
#include "util/Zfilrtns.h"
#include "util/Zothrtns.h"
#include "util/Zstrrtns.h"
#include "util/uScreenCursor.h"
#include "util/zInter.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Zero until InitGlobals registers them; RestoreMsg is not set anywhere in this file.
quint16 SysCloseMsg = 0;
quint16 ShowWindowMsg = 0;
quint16 ReleaseResourceMsg = 0;
quint16 ClosingQuendalMsg = 0;
quint16 RestoreMsg = 0;

// Null before InitGlobals and again after DoneGlobals; InitGlobals creates both.
tProjectVar* ProjectVar = nullptr;
TzChainedList* ChainedList = nullptr;
bool ChainedStart = false;
QString RegistryBaseKey;
QString FormInfoKey;
QString MainIniFileName;
QString UserIniFileName;
QString TempDirectory;

namespace {

// Ends with '/', so a relative folder name can be appended to it directly.
QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString RestartText()
{
    return TranslateText(QStringLiteral("...Restart Application and/or Windows."));
}

// The folder as given, or the one folder beside it whose name differs from it only in letter
// case when the folder itself is missing: the desktop the post office comes from does not tell
// "InBox" from "Inbox".
QString LetterCaseVariant(const QString& Folder)
{
    // Example: "PostOfc/InBox/" is missing and the program folder's PostOfc holds "Inbox" and no
    // other variant; name is "InBox", prefix is "PostOfc/", and the result is "PostOfc/Inbox/".
    // With no match, or with two, the folder comes back as given and CheckFolder then offers to
    // create it.
    if (DirExists(FromProgramFolder(Folder, ProgramFolder())))
        return Folder;
    QString body = Folder;
    // Trailing slashes are dropped so that the last component is the name; a path of only slashes
    // leaves an empty name and comes back unchanged.
    while (body.endsWith(QLatin1Char('/')))
        body.chop(1);
    const QString name = body.mid(body.lastIndexOf(QLatin1Char('/')) + 1);
    const QString prefix = body.left(body.size() - name.size());
    if (name.isEmpty())
        return Folder;
    // A bare name with no prefix lies in the program folder itself.
    const QString parent = prefix.isEmpty() ? ProgramFolder() : FromProgramFolder(prefix, ProgramFolder());
    QStringList matches;
    for (const QString& entry : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            matches << entry;
    // Hidden entries are listed too, so a hidden folder can be the match; a corrected result
    // always ends in '/'.
    return matches.size() == 1 ? prefix + matches.first() + QLatin1Char('/') : Folder;
}

} // namespace

bool IsChainedStart(const QStringList& Arguments)
{
    // The flag is reset before the scan, so an earlier true never survives a list without
    // /CHAINED.
    ChainedStart = false;
    for (const QString& argument : Arguments) {
        if (SameTrimUpper(argument, QStringLiteral("/CHAINED"))) {
            ChainedStart = true;
            break;
        }
    }
    return ChainedStart;
}

void CheckFolder(const QString& Path, const QString& Caption)
{
    const QString folder = FromProgramFolder(Path, ProgramFolder());
    if (DirExists(folder))
        return;
    if (!ConfirmYesNo(TranslateText(QStringLiteral("Cannot Find ")) + Caption + QStringLiteral(" :") + Path + CR
            + TranslateText(QStringLiteral(".. Create ?"))))
        StopStartupRefused();
    // After a Yes, an empty folder stops the start-up here instead of reaching mkdir; QDir::mkdir
    // makes one level only, so a folder whose parent is missing fails and stops the start-up too.
    if (folder.isEmpty() || !QDir().mkdir(folder))
        StopStartup(TranslateText(QStringLiteral("Cannot create ")) + Caption + TranslateText(QStringLiteral(".. Exiting Appplication")));
}

void CheckPostOfficeFolders()
{
    CheckFolder(ProjectVar->PostOfficeDataDirectory, TranslateText(QStringLiteral("Post Office Files")));
    // Member pointers let the loop correct each sub-folder's name inside ProjectVar before
    // checking it; the post-office folder is checked first, so the letter-case lookup has a parent
    // to list.
    const struct {
        QString tProjectVar::*Folder;
        const char* Caption;
    } subFolders[] = {
        { &tProjectVar::InBoxDataDirectory, "In Box Files" },
        { &tProjectVar::OutBoxDataDirectory, "Out Box Files" },
        { &tProjectVar::SentItemsDataDirectory, "Sent Items Files" },
        { &tProjectVar::InboxErrorDataDirectory, "Inbox Error Files" },
        { &tProjectVar::DraftsDataDirectory, "Drafts Files" },
    };
    for (const auto& sub : subFolders) {
        // A reference, so the corrected name stays in ProjectVar for every later use.
        QString& folder = ProjectVar->*sub.Folder;
        folder = LetterCaseVariant(folder);
        CheckFolder(folder, TranslateText(QLatin1String(sub.Caption)));
    }
}

void LoadIniFiles()
{
    ProjectVar->LoadFromMainIniFile(MainIniFileName);
    // Built after the main INI is read, since that read is what sets DataPath; ExePath was set by
    // InitGlobals.
    const QString systemVarsIniFileName = ProjectVar->DataPath + QStringLiteral("QuenSys.ini");
    const QString versionVarsIniFileName = ProjectVar->ExePath + QStringLiteral("Version.ini");
    ProjectVar->LoadFromUserIniFile(UserIniFileName);
    ProjectVar->LoadFromSystemFiles(systemVarsIniFileName, versionVarsIniFileName);
}

void CopyInChained()
{
    ProjectVar->CopyIn();
    // The block carries no drafts folder: it lies in the post office, as a start from the INI
    // files has it.
    ProjectVar->DraftsDataDirectory = ProjectVar->PostOfficeDataDirectory + QStringLiteral("Drafts/");
    // A user id that is empty or only blanks counts as data not passed.
    ProjectVar->Passed = !TrimUpper(ProjectVar->UserId).isEmpty();
    if (!ProjectVar->Passed)
        StopStartup(TranslateText(QStringLiteral("Unable to Pass Data Between Modules")) + CR + RestartText());
    // Program files have no ".exe" here, and neither has the name handed over.
    if (!SameTrimUpper(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), ProjectVar->PgmNameWoExe))
        StopStartup(TranslateText(QStringLiteral("Program Name Error: Unable to Pass Data Between Modules")) + CR + RestartText());
    // The message names where the values came from and appears in the stop message of an invalid
    // variable.
    ProjectVar->EditCheck(CR + TranslateText(QStringLiteral("Passed between Modules")));
}

void InitGlobals(const QStringList& Arguments)
{
    // Frees whatever an earlier call made, so calling InitGlobals again does not leak.
    DoneGlobals();
    SysCloseMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal System Close"));
    ShowWindowMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal ShowWindow ") + QCoreApplication::applicationFilePath());
    ReleaseResourceMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal Release Resource"));
    ClosingQuendalMsg = RegisterAppMessage(QStringLiteral("Closing Quendal System"));

    ProjectVar = new tProjectVar;
    ChainedList = new TzChainedList;

    // The layouts of an earlier version are of no use to this one.
    DeleteMachineKey(QStringLiteral("Software\\Olvane\\Quendal\\") + QStringLiteral("20011121"));
    RegistryBaseKey = QStringLiteral("Software\\Olvane\\Quendal\\") + QStringLiteral("20020701");
    FormInfoKey = RegistryBaseKey + QStringLiteral("\\FormInfo");
    UserIniFileName = ProgramFolder() + QStringLiteral("QuenUser.ini");

    ProjectVar->Passed = false;
    ChainedStart = false;

    // The hourglass while the folders are read and checked, gone again also when a step stops.
    TScreenCursor hourglass(Qt::WaitCursor);

    // ExePath must be set before the INI names, the temporary folder and the later relative paths,
    // which all build on it.
    ProjectVar->ExePath = ProgramFolder();
    IsChainedStart(Arguments);
    MainIniFileName = ProjectVar->ExePath + QStringLiteral("Quendal.ini");
    TempDirectory = ProjectVar->ExePath + QStringLiteral("Temp/");
    CheckFolder(TempDirectory, TranslateText(QStringLiteral("Temporary Files")));
    if (ChainedStart) {
        CopyInChained();
    } else {
        LoadIniFiles();
        // The INI values go to the shared block, from which a chained start reads them through
        // CopyIn.
        ProjectVar->SavePvar();
    }
    // Runs in both branches, once the post-office folder is known.
    CheckPostOfficeFolders();
}

void DoneGlobals()
{
    // Deleting a null pointer does nothing, so this is harmless before any InitGlobals or when
    // called twice.
    delete ProjectVar;
    ProjectVar = nullptr;
    delete ChainedList;
    ChainedList = nullptr;
}
