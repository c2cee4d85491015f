#include "uEMXmlParser.h"
#include "uSysUtils.h"
#include "uXmlFile.h"
#include "util/Base64.h"
#include <QFile>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

const QString IndexOutOfRange = QStringLiteral("index out of range!");

// Appends a text node holding bytes that are already safe UTF-8. Every leaf gets one, also
// when empty, so that it is written with a start and an end tag.
void AddText(pugi::xml_node element, const QByteArray& utf8)
{
    element.append_child(pugi::node_pcdata).set_value(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// The element's one text child, when it has exactly one and nothing else; else a null node.
pugi::xml_node SoleTextChild(const pugi::xml_node& element)
{
    const pugi::xml_node child = element.first_child();
    if (!child || child.next_sibling() || (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata))
        return pugi::xml_node();
    return child;
}

bool WithinBuffer(const char* text, size_t length, const QByteArray& buffer)
{
    const char* begin = buffer.constData();
    return text >= begin && text + length <= begin + buffer.size();
}

// Base64 gives white space no meaning: data wrapped into lines or indented by another program
// reads as the unbroken text.
QByteArray Base64Text(QByteArray data, bool mayHoldWhiteSpace = true)
{
    if (mayHoldWhiteSpace)
        RemoveBase64WhiteSpace(data);
    return data;
}

pugi::xml_node AddLeaf(pugi::xml_node parent, const char* name, const QByteArray& utf8)
{
    pugi::xml_node element = parent.append_child(name);
    AddText(element, utf8);
    return element;
}

bool IsNamed(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

bool HoldsLongText(const pugi::xml_node& element, const TXmlSource& source)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata && source.LongText(child))
            return true;
    return false;
}

// Whether a text that the document takes as a string (not an attachment's data) is a long text:
// under the root, in the first message, or a file name.
bool HoldsLongStringText(const pugi::xml_node& root, const TXmlSource& source)
{
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (HoldsLongText(child, source))
            return true;
        if (!IsNamed(child, "message"))
            continue;
        for (pugi::xml_node part = child.first_child(); part; part = part.next_sibling()) {
            if (HoldsLongText(part, source) || (IsNamed(part, "attachment") && HoldsLongText(part.child("filename"), source)))
                return true;
        }
        return false;
    }
    return false;
}

} // namespace

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// ---- TAttachment ------------------------------------------------------------------------------

TAttachment::TAttachment(pugi::xml_document* OM)
    : XpOM(OM)
{
}

bool TFiledataInFile::Read(qint64 at, char* out, qint64 n) const
{
    return ReadFileAt(*File, Offset + at, out, n);
}

bool TAttachment::TakeFiledataFromFile()
{
    if (!FFiledataInFile.IsSet())
        return true;
    QByteArray text(FFiledataInFile.Length, Qt::Uninitialized);
    if (!FFiledataInFile.Read(0, text.data(), text.size()))
        return false;
    SetFiledata(Base64Text(std::move(text)));
    return true;
}

void TAttachment::CreateAttachmentXml()
{
    FElmAttachment = XpOM->append_child("attachment");
    FElmFilename = AddLeaf(FElmAttachment, "filename", XmlSafeUtf8(FFilename));
    FElmFiledata = AddLeaf(FElmAttachment, "filedata", QByteArray());
}

// ---- TEMXmlParser -----------------------------------------------------------------------------

TEMXmlParser::TEMXmlParser() = default;

TEMXmlParser::~TEMXmlParser()
{
    ClearAttachments();
}

void TEMXmlParser::ClearAttachments()
{
    while (!FElmAttachments.empty())
        FElmAttachments.pop_back();
}

void TEMXmlParser::Reset()
{
    XpObjModel.reset();
    FElmMail = FElmVersion = FElmMailtype = FELMmessage = FElmFrom = FElmSubject = FElmBody = pugi::xml_node();
    ClearToItems();
    ClearCcItems();
    ClearBccItems();
    ClearAttachments();
}

QString TEMXmlParser::GetItem(const TAddressList& list, int i)
{
    if (i < 0 || i >= list.size())
        throw Exception(IndexOutOfRange);
    return list.at(i).Text;
}

void TEMXmlParser::SetItem(TAddressList& list, int i, const QString& s)
{
    if (i < 0)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
    while (list.size() <= i)
        list.append(TAddressEntry { QStringLiteral(" "), false });
    list[i] = TAddressEntry { s, true };
}

QString TEMXmlParser::GetToItem(int i) const { return GetItem(FElmTo, i); }
QString TEMXmlParser::GetCcItem(int i) const { return GetItem(FElmCc, i); }
QString TEMXmlParser::GetBccItem(int i) const { return GetItem(FElmBcc, i); }
void TEMXmlParser::SetToItem(int i, const QString& s) { SetItem(FElmTo, i, s); }
void TEMXmlParser::SetCcItem(int i, const QString& s) { SetItem(FElmCc, i, s); }
void TEMXmlParser::SetBccItem(int i, const QString& s) { SetItem(FElmBcc, i, s); }

TAttachment* TEMXmlParser::GetAttachment(int i)
{
    if (i < 0)
        throw Exception(IndexOutOfRange);
    while (static_cast<int>(FElmAttachments.size()) <= i)
        FElmAttachments.push_back(std::make_unique<TAttachment>(&XpObjModel));
    return FElmAttachments[static_cast<size_t>(i)].get();
}

void TEMXmlParser::BuildDocument()
{
    XpObjModel.reset();

    FElmMail = XpObjModel.append_child("mail");
    FElmVersion = AddLeaf(FElmMail, "version", XmlSafeUtf8(FVersion));
    FElmMailtype = FElmMail.append_child("mailtype");
    // The attribute is always there, also with an empty value.
    FElmMailtype.append_attribute("email").set_value(XmlSafeUtf8(FMailtypeAttr).constData());
    AddText(FElmMailtype, XmlSafeUtf8(FMailtype));
    FELMmessage = FElmMail.append_child("message");

    FElmFrom = AddLeaf(FELMmessage, "from", XmlSafeUtf8(FFrom));
    const auto addAddresses = [this](const TAddressList& list, const char* name) {
        for (const TAddressEntry& entry : list)
            if (entry.HasElement) // gap fillers are counted, never written
                AddLeaf(FELMmessage, name, XmlSafeUtf8(entry.Text));
    };
    addAddresses(FElmTo, "to");
    addAddresses(FElmCc, "cc");
    addAddresses(FElmBcc, "bcc");
    FElmSubject = AddLeaf(FELMmessage, "subject", XmlSafeUtf8(FSubject));

    FElmBody = AddLeaf(FELMmessage, "body", XmlSafeUtf8(JoinLines(FBody)));

    for (const auto& item : FElmAttachments) {
        item->CreateAttachmentXml();
        FELMmessage.append_move(item->ElmAttachment());
    }
}

void TEMXmlParser::SaveToFile(const QString& FullFileName)
{
    // Data left in the file it was read from is written as the text it is.
    for (const auto& item : FElmAttachments)
        if (!item->TakeFiledataFromFile())
            throw EInOutError(QStringLiteral("Cannot read the attachment data of \"%1\" from its mail file").arg(item->Filename()), 0);
    BuildDocument();
    // Attachment data goes from the items straight into the file: a large attachment is not
    // copied into the tree and through the writer's escaping.
    std::unordered_map<pugi::xml_node_struct*, const QByteArray*> data;
    data.reserve(FElmAttachments.size());
    for (const auto& item : FElmAttachments)
        data.emplace(item->ElmFiledata().internal_object(), &item->Filedata());
    SaveXmlFile(XpObjModel, FullFileName, [&data](const pugi::xml_node& element) -> const QByteArray* {
        const auto found = data.find(element.internal_object());
        return found == data.end() ? nullptr : found->second;
    });
}

void TEMXmlParser::LoadFromFile(const QString& FullFileName) noexcept
{
    Load(FullFileName, false, nullptr);
}

bool TEMXmlParser::LoadFromFileLeavingData(const QString& FullFileName, QString* error) noexcept
{
    return Load(FullFileName, true, error);
}

bool TEMXmlParser::Load(const QString& FullFileName, bool leaveData, QString* error) noexcept
{
    bool readable = false;
    try {
        Reset();
        // The tree is parsed in place over the file's bytes, an attachment's Base64 left aside
        // where it lies. Once every value is in the fields both go (a save builds a new tree), so
        // a large attachment is not held twice.
        TXmlSource source;
        readable = leaveData ? LoadXmlFileLeavingLongTexts(FullFileName, XpObjModel, source, error)
                             : LoadXmlFile(FullFileName, XpObjModel, source, error);
        // A long text that becomes a string (a subject of many megabytes) is read from the file
        // once its bytes are given back, so that the string (two bytes a character) never lies
        // beside the whole file; attachment data is then taken from the file too.
        const bool fromFile = readable && !leaveData && HoldsLongStringText(XpObjModel.document_element(), source)
            && source.LeaveLongTextsInFile();
        if (readable)
            ParseDocument(source);
        XpObjModel.reset();
        if (fromFile)
            for (const auto& item : FElmAttachments)
                if (!item->TakeFiledataFromFile())
                    throw EInOutError(QStringLiteral("The file has changed while it was read"), 0);
    } catch (...) {
        XpObjModel.reset();
        // A mail file that cannot be read keeps what was read before the failure.
    }
    return readable;
}

void TEMXmlParser::ParseDocument(TXmlSource& source)
{
    const auto ElementText = [&source](const pugi::xml_node& element) { return XmlElementString(element, source); };
    const pugi::xml_node root = XpObjModel.document_element();
    if (!root)
        return;
    pugi::xml_node message;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (std::strcmp(name, "version") == 0) {
            FVersion = ElementText(child);
        } else if (std::strcmp(name, "mailtype") == 0) {
            FMailtype = ElementText(child);
            FMailtypeAttr = QString::fromUtf8(child.attribute("email").value());
        } else if (std::strcmp(name, "message") == 0) {
            message = child;
            break;
        }
    }
    if (!message)
        return;

    // Attachment data that lies whole in the file's bytes is taken once every other value is
    // read: the largest of it may then take over the buffer itself instead of being copied.
    std::vector<TPendingFiledata> pending;
    int k = 0;
    for (pugi::xml_node child = message.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (std::strcmp(name, "from") == 0) {
            FFrom = ElementText(child);
        } else if (std::strcmp(name, "to") == 0) {
            SetToItem(ToItemsCount(), ElementText(child));
        } else if (std::strcmp(name, "cc") == 0) {
            SetCcItem(CcItemsCount(), ElementText(child));
        } else if (std::strcmp(name, "bcc") == 0) {
            SetBccItem(BccItemsCount(), ElementText(child));
        } else if (std::strcmp(name, "subject") == 0) {
            FSubject = ElementText(child);
        } else if (std::strcmp(name, "body") == 0) {
            FBody = SplitLines(ElementText(child));
        } else if (std::strcmp(name, "attachment") == 0) {
            for (pugi::xml_node part = child.first_child(); part; part = part.next_sibling()) {
                if (part.type() != pugi::node_element)
                    continue;
                if (std::strcmp(part.name(), "filename") == 0) {
                    GetAttachment(k)->SetFilename(ElementText(part));
                } else if (std::strcmp(part.name(), "filedata") == 0) {
                    TAttachment* attachment = GetAttachment(k);
                    // A later filedata of the same attachment replaces an earlier one; the
                    // pending data of this attachment, if any, is the last of the list.
                    while (!pending.empty() && pending.back().Index == k)
                        pending.pop_back();
                    const pugi::xml_node text = SoleTextChild(part);
                    const TXmlSource::TLongText* longText = text && text.type() == pugi::node_pcdata ? source.LongText(text) : nullptr;
                    const size_t length = text && !longText ? std::strlen(text.value()) : 0;
                    if (longText && source.File) {
                        attachment->SetFiledataInFile({ source.File, longText->Offset, longText->Length });
                    } else if (longText) {
                        attachment->SetFiledata(QByteArray());
                        pending.push_back({ k, longText->Offset, longText->Length, longText->MayHoldWhiteSpace });
                    } else if (text && source.Markup.isEmpty() && WithinBuffer(text.value(), length, source.Bytes)) {
                        attachment->SetFiledata(QByteArray());
                        pending.push_back({ k, text.value() - source.Bytes.constData(), qsizetype(length), true });
                    } else {
                        attachment->SetFiledata(Base64Text(XmlElementText(part, source)));
                    }
                }
            }
            ++k;
        }
    }
    TakePendingFiledata(pending, source.Bytes);
}

void TEMXmlParser::TakePendingFiledata(const std::vector<TPendingFiledata>& pending, QByteArray& bytes)
{
    const auto largest = std::max_element(pending.begin(), pending.end(),
                                          [](const TPendingFiledata& a, const TPendingFiledata& b) { return a.Length < b.Length; });
    // The buffer is handed over only when the data is most of it; else its unused rest would be
    // kept alive for nothing.
    const bool handOver = largest != pending.end() && largest->Length >= bytes.size() / 2;
    for (auto p = pending.begin(); p != pending.end(); ++p) {
        if (handOver && p == largest)
            continue;
        GetAttachment(p->Index)->SetFiledata(Base64Text(QByteArray(bytes.constData() + p->Offset, p->Length), p->MayHoldWhiteSpace));
    }
    if (!handOver)
        return;
    // Every other value has been copied out of the buffer. Cutting its front and back leaves the
    // data where it lies (the array then starts further into its memory): nothing is moved.
    bytes.remove(0, largest->Offset);
    bytes.truncate(largest->Length);
    GetAttachment(largest->Index)->SetFiledata(Base64Text(std::move(bytes), largest->MayHoldWhiteSpace));
}
