/*
 * Keeps the project variables and moves them between INI files, a fixed-size byte record and a
 * shared block. From the INI files it reads the data path, the date format and the post-office
 * folder, deriving the five sub-folders from that folder. It requires the system and version files
 * and reads the version values; fatal problems go to StopStartup. Record lays the variables out as
 * a flag byte, counted UTF-8 strings at the offsets of TextSlots and Reserved, and two
 * little-endian integers; SetFromRecord reads the same layout back. SavePvar writes that record to
 * the shared block and CopyIn reads it.
 */
#include "QuenPvar.h"
#include "uStartupStop.h"
#include "platform/uDateFormat.h"
#include "platform/uIniFile.h"
#include "util/Zfilrtns.h"
#include "util/Zothrtns.h"
#include "util/zInter.h"
#include "util/zSharStr.h"
#include <QFileInfo>
#include <QtEndian>
#include <iterator>

namespace {

// Stored as Version or UpdateNo when the version file lacks the key.
const QString ErrorReading = QStringLiteral("Error Reading");

// The carried text fields and their slots, in the order of the record.
struct TSlot {
    // Offset of the slot's length byte; each offset is at least 256 past the one before, so a
    // length byte and up to 255 text bytes never reach the next slot.
    int Offset;
    QString tProjectVar::*Field;
};
const TSlot TextSlots[] = {
    { 1, &tProjectVar::PgmNameWoExe },
    { 257, &tProjectVar::SubSystemName },
    { 513, &tProjectVar::UserId },
    { 769, &tProjectVar::AuthStr },
    { 1025, &tProjectVar::UserFirstName },
    { 1281, &tProjectVar::UserLastName },
    { 1793, &tProjectVar::DataPath },
    { 2049, &tProjectVar::PassedString1 },
    { 2312, &tProjectVar::QuenDateFormat },
    { 2568, &tProjectVar::LunDataDirectory },
    { 2824, &tProjectVar::LunCommonDataDirectory },
    { 3080, &tProjectVar::PostOfficeDataDirectory },
    { 3336, &tProjectVar::InBoxDataDirectory },
    { 3592, &tProjectVar::OutBoxDataDirectory },
    { 3848, &tProjectVar::SentItemsDataDirectory },
    { 4104, &tProjectVar::InboxErrorDataDirectory },
    { 4616, &tProjectVar::CompanyName1 },
    { 4872, &tProjectVar::CompanyName2 },
    { 5128, &tProjectVar::Address1 },
    { 5384, &tProjectVar::Address2 },
    { 5640, &tProjectVar::Address3 },
    { 5896, &tProjectVar::Address4 },
    { 6152, &tProjectVar::Telephone1 },
    { 6408, &tProjectVar::Fax1 },
    { 6664, &tProjectVar::Product },
    { 6920, &tProjectVar::Version },
    { 7176, &tProjectVar::UpdateNo },
};

// The most a single length byte can count.
constexpr int MaxCountedBytes = 255;

// The text as a length byte and its UTF-8 bytes, at most 255 of them, cut before a character
// that would not fit whole.
void PutCounted(QByteArray& rec, int offset, const QString& text)
{
    // Example: 254 ASCII bytes followed by a three-byte character make 257 bytes; bytes[255] is a
    // continuation byte, so n drops to 254, the character's lead byte, and 254 bytes are kept. The
    // caller must leave 256 bytes from offset inside rec.
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxCountedBytes) {
        qsizetype n = MaxCountedBytes;
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;
        bytes.truncate(n);
    }
    // The length always fits the byte, being at most 255.
    rec[offset] = char(bytes.size());
    std::copy(bytes.cbegin(), bytes.cend(), rec.begin() + offset + 1);
}

QString GetCounted(const QByteArray& rec, int offset)
{
    // The length byte is read unsigned, 0 to 255; the bytes after it must lie inside rec, which is
    // why SetFromRecord pads its copy to the full record size first.
    const int length = uchar(rec[offset]);
    return QString::fromUtf8(rec.constData() + offset + 1, length);
}

QString MissingIniMessage(const QString& what, const QString& file)
{
    return TranslateText(QStringLiteral("Unable to locate ") + what) + CR + TranslateText(QStringLiteral("ini file:")) + file + CR
        + TranslateText(QStringLiteral("Run setup to reinstall the program correctly."));
}

QString MustBeResolved()
{
    return TranslateText(QStringLiteral(".. This problem must be resolved ")) + TranslateText(QStringLiteral("before using the system !!!"));
}

} // namespace

QString FromProgramFolder(const QString& Path, const QString& ProgramFolder)
{
    // Example: "Data/" with program folder "/app/" gives "/app/Data/"; an empty or absolute path
    // comes back unchanged. ProgramFolder must end in a separator.
    if (Path.isEmpty() || QFileInfo(Path).isAbsolute())
        return Path;
    return ProgramFolder + Path;
}

// Opens the shared block under ProjectVarBlockName, sized for one record.
tProjectVar::tProjectVar()
    : ShareStr(std::make_unique<TShareStr>(QLatin1String(ProjectVarBlockName), ProjectVarRecSize))
{
}

tProjectVar::~tProjectVar() = default;

void tProjectVar::LoadFromMainIniFile(const QString& MainIniFileName)
{
    // A missing main INI stops the start-up before anything is read.
    if (!QFileInfo(MainIniFileName).isFile())
        StopStartup(MissingIniMessage(QStringLiteral("Main"), MainIniFileName));

    const QString path = ReadIniStr(MainIniFileName, QStringLiteral("DATA"), QStringLiteral("path"));
    if (path.isEmpty())
        StopStartup(TranslateText(QStringLiteral("Unable read System Data Path in")) + CR + TranslateText(QStringLiteral("ini file:"))
            + MainIniFileName + CR + MustBeResolved());
    // Kept as written, relative or not, for the default written back below; DataPath holds the
    // resolved form.
    const QString dataPathAsWritten = IncludeBackslash(path);
    DataPath = FromProgramFolder(dataPathAsWritten, ExePath);

    QuenDateFormat = ReadIniStr(MainIniFileName, QStringLiteral("Settings"), QStringLiteral("DateFormat"));
    // An empty or missing DateFormat falls back to "yyyy.mm.dd", which then becomes the short date
    // format.
    if (QuenDateFormat.isEmpty())
        QuenDateFormat = QStringLiteral("yyyy.mm.dd");
    SetShortDateFormat(QuenDateFormat);

    const QString postOfficeKey = QStringLiteral("PostOfficeDataDirectory");
    PostOfficeDataDirectory = ReadIniStr(MainIniFileName, QStringLiteral("PostOffice"), postOfficeKey);
    // When the key is missing, the default goes into the INI so that later starts read it from
    // there, while this run takes the resolved form at once.
    if (PostOfficeDataDirectory.isEmpty()) {
        // Written as the data path is written, so that a program folder that moves keeps it.
        WriteIniStr(MainIniFileName, QStringLiteral("PostOffice"), postOfficeKey, dataPathAsWritten + QStringLiteral("PostOfc/"));
        PostOfficeDataDirectory = DataPath + QStringLiteral("PostOfc/");
    }
    // A relative stored value counts from ExePath, and a trailing '/' is added so that the
    // sub-folder names below can be appended.
    PostOfficeDataDirectory = FromProgramFolder(PostOfficeDataDirectory, ExePath);
    if (!PostOfficeDataDirectory.endsWith(QLatin1Char('/')))
        PostOfficeDataDirectory += QLatin1Char('/');

    // The five sub-folders follow from the post-office folder; CheckPostOfficeFolders may later
    // replace each with a letter-case variant.
    InBoxDataDirectory = PostOfficeDataDirectory + QStringLiteral("InBox/");
    OutBoxDataDirectory = PostOfficeDataDirectory + QStringLiteral("OutBox/");
    SentItemsDataDirectory = PostOfficeDataDirectory + QStringLiteral("SentItems/");
    InboxErrorDataDirectory = PostOfficeDataDirectory + QStringLiteral("InboxError/");
    DraftsDataDirectory = PostOfficeDataDirectory + QStringLiteral("Drafts/");
}

void tProjectVar::LoadFromUserIniFile(const QString& UserIniFileName)
{
    if (!QFileInfo::exists(UserIniFileName))
        SaveToUserIniFile(UserIniFileName);
}

void tProjectVar::SaveToUserIniFile(const QString& UserIniFileName)
{
    Q_UNUSED(UserIniFileName);
}

void tProjectVar::LoadFromSystemFiles(const QString& SystemVarsIniFileName, const QString& VersionVarsIniFileName)
{
    // System variables come first; a missing file of either kind stops the start-up.
    LoadFromSystemVars(SystemVarsIniFileName);
    LoadFromVersionVars(VersionVarsIniFileName);
}

void tProjectVar::LoadFromSystemVars(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        StopStartup(MissingIniMessage(QStringLiteral("System Variables"), FileName));
    EditCheckSystemVars(QString());
}

void tProjectVar::LoadFromVersionVars(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        StopStartup(MissingIniMessage(QStringLiteral("Version"), FileName));
    const TIniFile ini(FileName);
    // Both values come from the VERSION section.
    Version = ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("VersionNo"), ErrorReading);
    UpdateNo = ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("UpdateNo"), ErrorReading);
    EditCheckVersionVars(CR + TranslateText(QStringLiteral("Read from system Version ini file: ")) + FileName);
}

void tProjectVar::EditCheck(const QString& Msg)
{
    EditCheckSystemVars(Msg);
    EditCheckVersionVars(Msg);
}

void tProjectVar::EditCheckSystemVars(const QString& Msg)
{
    // An empty name means every variable passed; otherwise the start-up stops with the name and
    // message.
    const QString name = GetInvalidSystemVar();
    if (!name.isEmpty())
        ShowInvalidVariable(name, Msg);
}

void tProjectVar::EditCheckVersionVars(const QString& Msg)
{
    Q_UNUSED(Msg);
}

QString tProjectVar::GetInvalidSystemVar() const
{
    return QString();
}

void tProjectVar::ShowInvalidVariable(const QString& Name, const QString& Msg)
{
    StopStartup(TranslateText(QStringLiteral("Invalid ")) + Name + TranslateText(QStringLiteral(" variable.")) + CR
        + TranslateText(QStringLiteral("Error occured when the variable was ")) + Msg + CR + MustBeResolved());
}

QByteArray tProjectVar::Record() const
{
    // Zero-filled, so slot tails, gaps and anything not written stay zero.
    QByteArray rec(ProjectVarRecSize, '\0');
    rec[ProjectVarRec::Passed] = Passed ? 1 : 0;
    for (const TSlot& slot : TextSlots)
        PutCounted(rec, slot.Offset, this->*slot.Field);
    // The integers are stored little-endian whatever the host, so the record's bytes are the same
    // on every machine.
    qToLittleEndian<qint16>(PassedSmallInt1, rec.data() + ProjectVarRec::PassedSmallInt1);
    qToLittleEndian<qint32>(PassedLongInt1, rec.data() + ProjectVarRec::PassedLongInt1);
    // The Reserved strings sit SlotSize apart, starting at ProjectVarRec::Reserved.
    for (int i = 0; i < int(std::size(Reserved)); ++i)
        PutCounted(rec, ProjectVarRec::Reserved + i * ProjectVarRec::SlotSize, Reserved[i]);
    return rec;
}

void tProjectVar::SetFromRecord(const QByteArray& Rec)
{
    // The copy is cut or zero-padded to exactly ProjectVarRecSize, so every read stays inside it.
    // A 10-byte block gains ProjectVarRecSize - 10 zero bytes, and each slot past it reads as an
    // empty string or zero.
    QByteArray rec = Rec.left(ProjectVarRecSize);
    rec.append(QByteArray(ProjectVarRecSize - rec.size(), '\0'));
    // Any non-zero byte counts as passed.
    Passed = rec[ProjectVarRec::Passed] != 0;
    for (const TSlot& slot : TextSlots)
        this->*slot.Field = GetCounted(rec, slot.Offset);
    PassedSmallInt1 = qFromLittleEndian<qint16>(rec.constData() + ProjectVarRec::PassedSmallInt1);
    PassedLongInt1 = qFromLittleEndian<qint32>(rec.constData() + ProjectVarRec::PassedLongInt1);
    for (int i = 0; i < int(std::size(Reserved)); ++i)
        Reserved[i] = GetCounted(rec, ProjectVarRec::Reserved + i * ProjectVarRec::SlotSize);
}

void tProjectVar::SavePvar()
{
    // The whole record goes to the shared block in one call.
    ShareStr->ExclusiveSetValue(Record());
}

void tProjectVar::CopyIn()
{
    QByteArray block;
    // The reverse of SavePvar: SetFromRecord decodes the block's bytes whatever their length.
    ShareStr->ExclusiveGetValue(block);
    SetFromRecord(block);
}
