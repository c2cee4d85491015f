// The project variables read from the client's INI files: the folders, the date format and the
// version, the post-office folder written back, and the exact message of each fatal case, after
// which nothing else is read or asked.
#include "ClientTestSupport.h"
#include "client/uStartupStop.h"
#include "platform/uDateFormat.h"
#include <QDate>
#include <QMap>

using clienttest::TStartupFolder;

namespace {

// One row of the table: the INI files to write, keyed by path under the startup folder, and then
// either the fatal message or the values expected after a successful load; rows with a message
// leave the later members default-constructed.
struct TIniCase {
    const char* Name;
    QMap<QString, QByteArray> Files;
    QString Message; // empty: none, the load goes through
    // Expected paths and messages carry the %P marker, which is put through folder.Expand before
    // comparison, so each row holds no real folder.
    QString DataPath;
    QString DateFormat;
    QString PostOffice;
    QString Version;
    QString UpdateNo;
    QByteArray MainIniAfter; // empty: unchanged
};

// The default Version.ini, which gives the "3.1" and "7" expected in every successful row that
// does not pass its own version file.
const QByteArray VersionIni = "[VERSION]\r\nVersionNo=3.1\r\nUpdateNo=7\r\n";

// Builds a row's file set: a default-constructed main or version array leaves that file out, and
// sysIni false drops data/QuenSys.ini. For example, Files(full, true, QByteArray()) writes only
// Quendal.ini and QuenSys.ini.
QMap<QString, QByteArray> Files(const QByteArray& mainIni, bool sysIni = true, const QByteArray& versionIni = VersionIni)
{
    QMap<QString, QByteArray> files;
    if (!mainIni.isNull())
        files.insert(QStringLiteral("Quendal.ini"), mainIni);
    if (sysIni)
        files.insert(QStringLiteral("data/QuenSys.ini"), "[System]\r\n");
    if (!versionIni.isNull())
        files.insert(QStringLiteral("Version.ini"), versionIni);
    return files;
}

// Shared tail of the three "Unable to locate" messages.
const QString Reinstall = QStringLiteral("Run setup to reinstall the program correctly.");

} // namespace

TEST(ProjectVarIni, TheTableOfMainSystemAndVersionFiles)
{
    // A main INI with all three sections; rows without [Settings] expect the default "yyyy.mm.dd"
    // instead of this dd-mm-yyyy.
    const QByteArray full = "[DATA]\r\npath=%Pdata\r\n[Settings]\r\nDateFormat=dd-mm-yyyy\r\n[PostOffice]\r\nPostOfficeDataDirectory=%Ppo/\r\n";
    // Worked rows: quotes and blanks around the path are dropped and a slash is appended, giving
    // "%Pdata/"; the relative "data" counts from the program folder; a missing post-office value
    // is appended as its own section holding "data/PostOfc/" with every earlier byte kept, while
    // memory holds the expanded "%Pdata/PostOfc/".
    const TIniCase cases[] = {
        { "everything given", Files(full), {}, "%Pdata/", "dd-mm-yyyy", "%Ppo/", "3.1", "7", {} },
        { "missing main INI", Files(QByteArray()), "Unable to locate Main\rini file:%PQuendal.ini\r" + Reinstall },
        { "blank data path", Files("[DATA]\r\npath=   \r\n"),
            "Unable read System Data Path in\rini file:%PQuendal.ini\r.. This problem must be resolved before using the system !!!" },
        { "blanks around the data path", Files("[DATA]\r\npath=\"  %Pdata  \"\r\n[PostOffice]\r\nPostOfficeDataDirectory=%Ppo/\r\n"), {},
            "%Pdata/", "yyyy.mm.dd", "%Ppo/", "3.1", "7", {} },
        { "a relative data path counts from the program folder", Files("[DATA]\r\npath=data\r\n[PostOffice]\r\nPostOfficeDataDirectory=po\r\n"), {},
            "%Pdata/", "yyyy.mm.dd", "%Ppo/", "3.1", "7", {} },
        { "no post-office value: written back below the data path",
            Files("; the client's settings\r\n[DATA]\r\npath=data\r\n\r\n[Other]\r\nKey = kept  \r\n"), {}, "%Pdata/", "yyyy.mm.dd",
            "%Pdata/PostOfc/", "3.1", "7",
            "; the client's settings\r\n[DATA]\r\npath=data\r\n\r\n[Other]\r\nKey = kept  \r\n[PostOffice]\r\nPostOfficeDataDirectory=data/PostOfc/\r\n" },
        { "a post-office value without its slash", Files("[DATA]\r\npath=%Pdata\r\n[PostOffice]\r\nPostOfficeDataDirectory=%Ppo\r\n"), {},
            "%Pdata/", "yyyy.mm.dd", "%Ppo/", "3.1", "7", {} },
        { "Version.ini without its section", Files(full, true, "[Other]\r\nVersionNo=9\r\n"), {}, "%Pdata/", "dd-mm-yyyy", "%Ppo/",
            "Error Reading", "Error Reading", {} },
        { "empty version values stay empty", Files(full, true, "[VERSION]\r\nVersionNo=\r\nUpdateNo=\r\n"), {}, "%Pdata/", "dd-mm-yyyy",
            "%Ppo/", "", "", {} },
        { "QuenSys.ini missing", Files(full, false), "Unable to locate System Variables\rini file:%Pdata/QuenSys.ini\r" + Reinstall },
        { "Version.ini missing", Files(full, true, QByteArray()), "Unable to locate Version\rini file:%PVersion.ini\r" + Reinstall },
    };
    for (const TIniCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartupFolder folder;
        for (auto it = c.Files.cbegin(); it != c.Files.cend(); ++it)
            folder.Write(it.key(), it.value());
        // Snapshot of the main INI, so both a stop and a load with nothing to write back can be
        // checked to leave it byte for byte.
        const QByteArray mainBefore = folder.Read(QStringLiteral("Quendal.ini"));
        // A format no row expects, so the check of ShortDateFormat below proves that the load
        // itself set it.
        SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));

        bool stopped = false;
        // A fatal case ends LoadIniFiles with EStartupStopped; catching it lets the remaining
        // checks run.
        try {
            LoadIniFiles();
        } catch (const EStartupStopped&) {
            stopped = true;
        }
        // No row, fatal or not, asks the user anything.
        EXPECT_TRUE(folder.Questions.isEmpty());
        if (!c.Message.isEmpty()) {
            EXPECT_TRUE(stopped);
            // Exactly one message, so nothing further is reported after the stop.
            EXPECT_EQ(folder.Messages, QStringList { folder.Expand(c.Message) });
            EXPECT_EQ(folder.Read(QStringLiteral("Quendal.ini")), mainBefore);
            continue;
        }
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(folder.Messages.isEmpty()) << folder.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ProjectVar->DataPath, folder.Expand(c.DataPath));
        EXPECT_EQ(ProjectVar->QuenDateFormat, c.DateFormat);
        EXPECT_EQ(ShortDateFormat(), c.DateFormat);
        // The five box folders are the post-office folder plus a fixed name, e.g. "%Ppo/" gives
        // "%Ppo/InBox/"; this is why the row without a trailing slash expects one added.
        const QString po = folder.Expand(c.PostOffice);
        EXPECT_EQ(ProjectVar->PostOfficeDataDirectory, po);
        EXPECT_EQ(ProjectVar->InBoxDataDirectory, po + QStringLiteral("InBox/"));
        EXPECT_EQ(ProjectVar->OutBoxDataDirectory, po + QStringLiteral("OutBox/"));
        EXPECT_EQ(ProjectVar->SentItemsDataDirectory, po + QStringLiteral("SentItems/"));
        EXPECT_EQ(ProjectVar->InboxErrorDataDirectory, po + QStringLiteral("InboxError/"));
        EXPECT_EQ(ProjectVar->DraftsDataDirectory, po + QStringLiteral("Drafts/"));
        EXPECT_EQ(ProjectVar->Version, c.Version);
        EXPECT_EQ(ProjectVar->UpdateNo, c.UpdateNo);
        EXPECT_EQ(folder.Read(QStringLiteral("Quendal.ini")), c.MainIniAfter.isEmpty() ? mainBefore : c.MainIniAfter);
        // The user's INI file is neither read nor made.
        EXPECT_FALSE(QFileInfo::exists(folder.Folder() + QStringLiteral("QuenUser.ini")));
    }
}

// The default format shows year, month and day between points, months not minutes.
TEST(ProjectVarIni, TheDefaultDateFormatShowsYearMonthAndDay)
{
    TStartupFolder folder;
    // No [Settings] section, so the default short date format is the one in force.
    const auto files = Files("[DATA]\r\npath=data\r\n[PostOffice]\r\nPostOfficeDataDirectory=po/\r\n");
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        folder.Write(it.key(), it.value());
    // Outside any try block: a stop here fails the test.
    LoadIniFiles();
    EXPECT_EQ(DateToStr(QDate(2026, 3, 7)), QStringLiteral("2026.03.07"));
    const QDateTime evening(QDate(2026, 11, 5), QTime(21, 9, 4));
    // The first "mm" is the month and the "mm" after "hh:" the minute, giving 11 and 09.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy.mm.dd hh:mm:ss"), evening), QStringLiteral("2026.11.05 21:09:04"));
    // "nn" is minutes and am/pm switches to a 12-hour clock: 21:09 becomes "9:09 pm", while d, m
    // and yy drop their padding.
    EXPECT_EQ(FormatDateTime(QStringLiteral("d/m/yy h:nn am/pm"), evening), QStringLiteral("5/11/26 9:09 pm"));
    // "c" joins the short date to the long time.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), evening), QStringLiteral("2026.11.05 21:09:04"));
    // Double- and single-quoted text is copied literally, and "t" is the short time 21:09.
    EXPECT_EQ(FormatDateTime(QStringLiteral("\"at\" t 'today'"), evening), QStringLiteral("at 21:09 today"));
}

// No system variable is ever found invalid; the message that would name one, and the stop.
TEST(ProjectVarIni, AnInvalidVariableIsNamedAndStopsTheStartUp)
{
    TStartupFolder folder;
    EXPECT_EQ(ProjectVar->GetInvalidSystemVar(), QString());
    ProjectVar->EditCheck(QStringLiteral("\rPassed between Modules"));
    EXPECT_TRUE(folder.Messages.isEmpty());
    // The context is put into the message as given; its own leading \r follows "was " directly,
    // and the message is shown before the throw.
    EXPECT_THROW(ProjectVar->ShowInvalidVariable(QStringLiteral("DataPath"), QStringLiteral("\rPassed between Modules")), EStartupStopped);
    EXPECT_EQ(folder.Messages, QStringList { QStringLiteral("Invalid DataPath variable.\rError occured when the variable was \rPassed between "
                                                            "Modules\r.. This problem must be resolved before using the system !!!") });
}
