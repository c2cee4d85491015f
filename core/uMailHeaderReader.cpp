#include "uMailHeaderReader.h"
#include "platform/uAnsiCodePage.h"
#include "uXmlFile.h"
#include <algorithm>
#include <cstring>

namespace {

// The first piece covers the texts before the body of a usual mail; each further piece doubles.
constexpr qint64 FirstPiece = 2 * 1024;

bool IsNameEnd(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The place of the first start tag named name (followed by ">", "/" or white space) in
// bytes[0, end), -1 when there is none. The tag's name must lie whole before end.
qsizetype StartTag(const QByteArray& bytes, QByteArrayView name, qsizetype end)
{
    const QByteArrayView within(bytes.constData(), end);
    for (qsizetype at = within.indexOf('<'); at >= 0; at = within.indexOf('<', at + 1)) {
        const qsizetype after = at + 1 + name.size();
        if (after >= end)
            return -1;
        if (within.sliced(at + 1, name.size()) == name && IsNameEnd(within.at(after)))
            return at;
    }
    return -1;
}

// Where the read may stop: before the first body or attachment, once from and subject came
// before it; -1 while that is not known from these bytes, -2 when the mail is not laid out so.
qsizetype StopPlace(const QByteArray& bytes)
{
    const qsizetype body = StartTag(bytes, "body", bytes.size());
    // Only an attachment before the body (or before the end when there is no body) counts.
    const qsizetype attachment = StartTag(bytes, "attachment", body < 0 ? bytes.size() : body);
    const qsizetype stop = attachment >= 0 ? attachment : body;
    if (stop < 0)
        return -1;
    if (StartTag(bytes, "from", stop) < 0 || StartTag(bytes, "subject", stop) < 0)
        return -2;
    return stop;
}

// The root element's name: the first start tag after the prolog (a byte-order mark, white
// space, the declaration, processing instructions and comments); empty when anything else comes
// first (a document type), and the file is then read whole.
QByteArray RootName(QByteArrayView bytes)
{
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size()) {
        const char c = bytes.at(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        if (c != '<' || at + 1 >= bytes.size())
            return {};
        const QByteArrayView rest = bytes.sliced(at);
        const char* close = rest.startsWith("<?") ? "?>" : (rest.startsWith("<!--") ? "-->" : nullptr);
        if (close) {
            const qsizetype end = bytes.indexOf(close, at + 2);
            if (end < 0)
                return {};
            at = end + qsizetype(std::strlen(close));
            continue;
        }
        qsizetype end = at + 1;
        while (end < bytes.size() && !IsNameEnd(bytes.at(end)))
            ++end;
        return bytes.sliced(at + 1, end - at - 1).toByteArray();
    }
    return {};
}

// From and Subject of the first "message" below the root, the last of each there.
bool TakeFromSubject(const pugi::xml_document& document, TMailFromSubject& result)
{
    pugi::xml_node message;
    for (pugi::xml_node child = document.document_element().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "message") == 0) {
            message = child;
            break;
        }
    if (!message)
        return false;
    for (pugi::xml_node child = message.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "from") == 0)
            result.From = QString::fromUtf8(XmlElementText(child));
        else if (std::strcmp(child.name(), "subject") == 0)
            result.Subject = QString::fromUtf8(XmlElementText(child));
    }
    return true;
}

} // namespace

bool TMailHeaderReader::ReadClosedPart(qsizetype stop, TMailFromSubject& Result)
{
    FPart.resize(0);
    FPart.append(FBytes.constData(), stop);
    // Where the file's encoding is decided by all of its bytes, so it is here too. (The bytes
    // after the part are checked on their own: the part ends at a "<".)
    if (ReadingDependsOnRest(FPart) && IsValidUtf8(FPart) && !RestIsValidUtf8(stop))
        FPart = Windows1252ToUnicode(FPart).toUtf8();
    // The part ends inside "message" inside the root: closed so, it reads as a whole file does.
    const QByteArray root = RootName(FPart);
    if (root.isEmpty() || root.startsWith('!'))
        return false;
    FPart.append("</message></").append(root).append('>');
    return ParseXmlBytes(FPart, FDocument) && TakeFromSubject(FDocument, Result);
}

bool TMailHeaderReader::RestIsValidUtf8(qsizetype stop)
{
    const qint64 size = FFile.Size();
    const bool toTheEnd = size >= 0 && size <= MailHeaderPrefixBytes;
    qsizetype checked = stop;
    for (qint64 piece = std::max<qint64>(FBytes.size(), FirstPiece);; piece *= 2) {
        const qsizetype complete = FBytes.size() - IncompleteUtf8Tail(FBytes);
        if (!IsValidUtf8(FBytes.constData() + checked, complete - checked))
            return false;
        checked = complete;
        if (!toTheEnd)
            return true;
        // At the bound the file counts as ended: it was no longer when its size was taken.
        const qint64 n = FFile.ReadMore(FBytes, std::min<qint64>(piece, MailHeaderPrefixBytes - FBytes.size()));
        if (n < 0)
            return true;
        if (n == 0)
            return checked == FBytes.size(); // a character cut by the file's end is no UTF-8
    }
}

bool TMailHeaderReader::ReadPrefix(TMailFromSubject& Result)
{
    return ParseXmlPrefix(FBytes, FDocument) && TakeFromSubject(FDocument, Result);
}

TMailFromSubject TMailHeaderReader::Read(const QString& FullFileName)
{
    TMailFromSubject result;
    FBytes.resize(0); // keeps its room for the next file
    if (!FFile.Open(FullFileName))
        return result;
    // Cutting at the body is tried until it is known not to serve this file.
    bool closable = true;
    bool whole = false;
    for (qint64 piece = FirstPiece; !whole && FBytes.size() < MailHeaderPrefixBytes; piece *= 2) {
        const qint64 n = FFile.ReadMore(FBytes, std::min<qint64>(piece, MailHeaderPrefixBytes - FBytes.size()));
        if (n < 0) {
            FFile.Close();
            return result;
        }
        whole = n == 0;
        const qsizetype stop = whole || !closable ? -1 : StopPlace(FBytes);
        if (stop == -2)
            closable = false;
        if (stop >= 0) {
            if (ReadClosedPart(stop, result)) {
                FFile.Close();
                FDocument.reset();
                return result;
            }
            closable = false;
        }
    }
    // A file of exactly the bound's size ends here too.
    if (!whole) {
        whole = FFile.ReadMore(FBytes, 1) == 0;
        FBytes.truncate(MailHeaderPrefixBytes);
    }
    FFile.Close();
    if (!(whole ? ParseXmlBytes(FBytes, FDocument) && TakeFromSubject(FDocument, result) : ReadPrefix(result)))
        result = TMailFromSubject();
    FDocument.reset();
    return result;
}

TMailFromSubject ReadMailFromSubject(const QString& FullFileName)
{
    TMailHeaderReader reader;
    return reader.Read(FullFileName);
}
