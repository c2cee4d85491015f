// The mail client's project variables: the folders it works in, the date format, the version,
// and the identity and values that a program hands over when it starts the client in a chain.
// A start reads them from the client's INI files and publishes them in the shared block
// "Kem_Global_Variable_File.PVR"; a chained start copies them in from that block.
//
// The block holds one record of 8712 bytes, numbers little-endian. Each text has a slot of 256
// bytes: a length byte and at most 255 bytes of UTF-8 text, cut at a character boundary. The
// fields themselves hold the whole text; only the record's slots are cut.
#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

class TShareStr;

inline constexpr int ProjectVarRecSize = 8712;
inline constexpr char ProjectVarBlockName[] = "Kem_Global_Variable_File.PVR";

// Offsets of the record that are not simply one slot after another.
namespace ProjectVarRec {
inline constexpr int Passed = 0;
inline constexpr int PgmNameWoExe = 1;
inline constexpr int ExePathSlot = 1537;     // not carried
inline constexpr int FillByte = 2305;        // not carried
inline constexpr int PassedSmallInt1 = 2306; // 16-bit signed
inline constexpr int PassedLongInt1 = 2308;  // 32-bit signed
inline constexpr int QuenDateFormat = 2312;
inline constexpr int DraftsSlot = 4360;      // not carried
inline constexpr int Reserved = 7432;        // five slots
inline constexpr int SlotSize = 256;
} // namespace ProjectVarRec

class tProjectVar {
public:
    // Opens the shared block, or makes it when no program holds it; raises its errors.
    tProjectVar();
    ~tProjectVar();
    tProjectVar(const tProjectVar&) = delete;
    tProjectVar& operator=(const tProjectVar&) = delete;

    bool Passed = false;
    QString PgmNameWoExe;
    QString SubSystemName;
    QString UserId;
    QString AuthStr;
    QString UserFirstName;
    QString UserLastName;
    QString ExePath;
    QString DataPath;
    QString PassedString1;
    qint16 PassedSmallInt1 = 0;
    qint32 PassedLongInt1 = 0;
    QString QuenDateFormat;
    QString LunDataDirectory;
    QString LunCommonDataDirectory;
    QString PostOfficeDataDirectory;
    QString InBoxDataDirectory;
    QString OutBoxDataDirectory;
    QString SentItemsDataDirectory;
    QString InboxErrorDataDirectory;
    QString DraftsDataDirectory;
    QString CompanyName1;
    QString CompanyName2;
    QString Address1;
    QString Address2;
    QString Address3;
    QString Address4;
    QString Telephone1;
    QString Fax1;
    QString Product;
    QString Version;
    QString UpdateNo;
    QString Reserved[5];

    // "Quendal.ini": the data folder, the date format (which becomes the process-wide short date
    // format) and the post-office folder with its five sub-folders. A missing file or an empty
    // data path stops the start-up with its message.
    void LoadFromMainIniFile(const QString& MainIniFileName);
    // Reads nothing; a missing file is left missing.
    void LoadFromUserIniFile(const QString& UserIniFileName);
    void SaveToUserIniFile(const QString& UserIniFileName);
    void LoadFromSystemFiles(const QString& SystemVarsIniFileName, const QString& VersionVarsIniFileName);
    // The system INI must exist; nothing is read from it.
    void LoadFromSystemVars(const QString& FileName);
    // [VERSION] VersionNo and UpdateNo; the version INI must exist.
    void LoadFromVersionVars(const QString& FileName);

    void EditCheck(const QString& Msg);
    void EditCheckSystemVars(const QString& Msg);
    void EditCheckVersionVars(const QString& Msg);
    // The name of an invalid system variable; none is ever invalid.
    QString GetInvalidSystemVar() const;
    // Says which variable is invalid and stops the start-up.
    void ShowInvalidVariable(const QString& Name, const QString& Msg);

    // The record of the fields; the slots of ExePath and of the drafts folder and the fill byte
    // hold zeroes.
    QByteArray Record() const;
    // Takes every carried field from the record; ExePath and DraftsDataDirectory keep their
    // values. A shorter record reads as if filled with zeroes.
    void SetFromRecord(const QByteArray& Rec);

    // Writes the record into the shared block, under its lock.
    void SavePvar();
    // Reads the record from the shared block, under its lock.
    void CopyIn();

private:
    std::unique_ptr<TShareStr> ShareStr;
};

// The path as it stands when absolute; a relative one counts from the program's folder.
QString FromProgramFolder(const QString& Path, const QString& ProgramFolder);
