// The mail document: one mail held in plain fields and lists, read from and written to a mail
// file (one XML file per mail).
//
// The mail file, as SaveToFile writes it (UTF-8, no declaration, no white space between elements,
// every element with a start and an end tag):
//   <mail><version>…</version><mailtype email="…">…</mailtype>
//     <message><from>…</from><to>…</to>…<cc>…</cc>…<bcc>…</bcc>…<subject>…</subject>
//       <body>line CR LF line CR LF</body>
//       <attachment><filename>…</filename><filedata>Base64…</filedata></attachment>…
//     </message></mail>
//
// LoadFromFile never raises: whatever cannot be read is left out. It reads any root name, stops
// at the first "message", compares names case-sensitively, lets a repeated scalar element
// overwrite and a repeated address element append, and also reads the processor's inbox files
// (all recipients in one "to", no "filedata", a full path in "filename"), files with a
// declaration, indentation or empty-element tags, and files in UTF-8 (with or without a
// byte-order mark), a declared encoding, or undeclared Windows-1252. A file holding a character
// that XML does not allow (such as "&#0;") reads as no file at all, never as a text cut short.
//
// Reset (also the first step of LoadFromFile) empties the address lists and the attachments but
// keeps Version, Mailtype, MailtypeAttribute, From, Subject, Body and the in-memory fields; a
// writer that reuses a document sets them all again.
#pragma once
#include "core/uAppContext.h" // TEmailType
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>
#include <pugixml.hpp>

class QFile;
struct TXmlSource;

// A line list as text and back, as Body is written to and read from the file: every line followed
// by CR LF; a break is CR LF, CR or LF, and a break at the very end starts no further line.
QString JoinLines(const QStringList& lines);
QStringList SplitLines(const QString& text);

enum class TStatus : quint8 { Error = 0, Sent = 1, Received = 2 };
enum class TDeliveryKind : quint8 { Inbound = 0, Outbound = 1 };

// Where an attachment's Base64 text lies in its mail file, when the document was read with the
// data left there (LoadFromFileLeavingData): the file, kept open while an item refers to it, and
// the place of the text in it. The text may hold white space (space, tab, line feed), which Base64
// gives no meaning.
struct TFiledataInFile {
    std::shared_ptr<QFile> File;
    qint64 Offset = 0;
    qint64 Length = 0;
    bool IsSet() const { return File != nullptr; }
    // Reads n bytes of the text, from its byte at, into out; false when they cannot be read (the
    // file has been cut short since).
    bool Read(qint64 at, char* out, qint64 n) const;
};

// One attachment of a mail: its file name (as the filling program chose it: a bare name or a
// path) and the file's bytes as Base64 text. Both are stored unchanged.
class TAttachment {
public:
    explicit TAttachment(pugi::xml_document* OM);
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;

    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& value) { FFilename = value; }
    // Base64 text (ASCII). Kept as bytes so that a large attachment is never widened to UTF-16.
    // Empty when the data was left in the mail file (see FiledataInFile).
    const QByteArray& Filedata() const { return FFiledata; }
    void SetFiledata(const QByteArray& value) { FFiledata = value; FFiledataInFile = {}; }
    void SetFiledata(QByteArray&& value) { FFiledata = std::move(value); FFiledataInFile = {}; }
    // Where the data lies in the mail file, when it was left there; not set otherwise.
    const TFiledataInFile& FiledataInFile() const { return FFiledataInFile; }
    void SetFiledataInFile(TFiledataInFile value) { FFiledata.clear(); FFiledataInFile = std::move(value); }
    // Reads data left in the mail file into Filedata; false when it cannot be read.
    bool TakeFiledataFromFile();

    // The attachment element last built for this item (null before the first save).
    pugi::xml_node ElmAttachment() const { return FElmAttachment; }
    // Its filedata element, empty in the tree: the data is written straight from Filedata().
    pugi::xml_node ElmFiledata() const { return FElmFiledata; }

    // Builds a new attachment element with its filename and (empty) filedata children in the
    // owning document's tree and keeps the three elements; the document then moves it into place.
    void CreateAttachmentXml();

private:
    QString FFilename;
    QByteArray FFiledata;
    TFiledataInFile FFiledataInFile;
    pugi::xml_node FElmAttachment;
    pugi::xml_node FElmFilename;
    pugi::xml_node FElmFiledata;
    pugi::xml_document* XpOM; // not owned
};

class TEMXmlParser {
public:
    TEMXmlParser();
    ~TEMXmlParser();
    TEMXmlParser(const TEMXmlParser&) = delete;
    TEMXmlParser& operator=(const TEMXmlParser&) = delete;

    void Reset();
    // Reset, then read the file; never raises (see above).
    void LoadFromFile(const QString& FullFileName) noexcept;
    // LoadFromFile, except that large Base64 data that the file holds as it is (no references, no
    // carriage returns) is left there: its item has an empty Filedata and tells in FiledataInFile
    // where it lies. A document read this way holds an attachment's data never whole. True when
    // the file is a readable XML file; else false with the reason in error.
    bool LoadFromFileLeavingData(const QString& FullFileName, QString* error = nullptr) noexcept;
    // Builds the tree and writes it to the path, replacing a file of that name in one step.
    // Raises EInOutError when the file cannot be created or written.
    void SaveToFile(const QString& FullFileName);

    // Address lists. Get raises Exception("index out of range!") outside 0 .. count - 1.
    // Set with an index beyond the end first appends gap entries (" ") that count and are
    // returned but never written; a negative index raises the list's index error.
    QString GetToItem(int i) const;
    QString GetCcItem(int i) const;
    QString GetBccItem(int i) const;
    void SetToItem(int i, const QString& s);
    void SetCcItem(int i, const QString& s);
    void SetBccItem(int i, const QString& s);
    int ToItemsCount() const { return static_cast<int>(FElmTo.size()); }
    int CcItemsCount() const { return static_cast<int>(FElmCc.size()); }
    int BccItemsCount() const { return static_cast<int>(FElmBcc.size()); }

    // Item i; an index at or beyond the end appends empty items up to it first. A negative
    // index raises Exception("index out of range!"). The item belongs to the document.
    TAttachment* GetAttachment(int i);
    int AttachmentCount() const { return static_cast<int>(FElmAttachments.size()); }

    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& v) { FVersion = v; }
    const QString& Mailtype() const { return FMailtype; }
    void SetMailtype(const QString& v) { FMailtype = v; }
    const QString& MailtypeAttribute() const { return FMailtypeAttr; }
    void SetMailtypeAttribute(const QString& v) { FMailtypeAttr = v; }
    const QString& From() const { return FFrom; }
    void SetFrom(const QString& v) { FFrom = v; }
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& v) { FSubject = v; }
    // One entry per line; written with CR LF after every line.
    QStringList& Body() { return FBody; }
    const QStringList& Body() const { return FBody; }

    // Kept in memory only: never written to a file, never read from one.
    TStatus Status() const { return FStatus; }
    void SetStatus(TStatus v) { FStatus = v; }
    TDeliveryKind Deliverykind() const { return FDeliverykind; }
    void SetDeliverykind(TDeliveryKind v) { FDeliverykind = v; }
    const QString& Senton() const { return FSenton; }
    void SetSenton(const QString& v) { FSenton = v; }
    const QString& Receivedon() const { return FReceivedon; }
    void SetReceivedon(const QString& v) { FReceivedon = v; }
    TEmailType EMailType() const { return FEMailType; }
    void SetEMailType(TEmailType v) { FEMailType = v; }

private:
    // An address entry: the text, and whether it is a real entry (written as an element) or a
    // gap filler.
    struct TAddressEntry {
        QString Text;
        bool HasElement = false;
    };
    using TAddressList = QVector<TAddressEntry>;

    static QString GetItem(const TAddressList& list, int i);
    static void SetItem(TAddressList& list, int i, const QString& s);
    void ClearToItems() { FElmTo.clear(); }
    void ClearCcItems() { FElmCc.clear(); }
    void ClearBccItems() { FElmBcc.clear(); }
    void ClearAttachments();
    void BuildDocument();
    // Attachment data found whole in the loaded file's bytes, taken when the rest is read.
    struct TPendingFiledata {
        int Index;
        qsizetype Offset; // in the file's bytes
        qsizetype Length;
        bool MayHoldWhiteSpace;
    };
    bool Load(const QString& FullFileName, bool leaveData, QString* error) noexcept;
    void ParseDocument(TXmlSource& source);
    void TakePendingFiledata(const std::vector<TPendingFiledata>& pending, QByteArray& bytes);

    pugi::xml_document XpObjModel;
    pugi::xml_node FElmMail, FElmVersion, FElmMailtype, FELMmessage, FElmFrom, FElmSubject, FElmBody;
    QString FVersion;
    QString FMailtype;
    QString FMailtypeAttr;
    TStatus FStatus = TStatus::Error;
    TDeliveryKind FDeliverykind = TDeliveryKind::Inbound;
    QString FSenton;
    QString FReceivedon;
    TEmailType FEMailType = TEmailType::Standard;
    QString FFrom;
    TAddressList FElmTo;
    TAddressList FElmCc;
    TAddressList FElmBcc;
    QString FSubject;
    QStringList FBody;
    std::vector<std::unique_ptr<TAttachment>> FElmAttachments;
};
