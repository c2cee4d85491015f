#include "uMailHeaderReader.h"
#include "uEMXmlParser.h"
#include "uXmlFile.h"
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

} // namespace

bool TMailHeaderReader::ReadClosedPart(TMailFromSubject& Result)
{
    // The part ends inside "message" inside the root: closed so, it reads as a whole file does.
    const QByteArray root = RootName(FBytes);
    if (root.isEmpty() || root.startsWith('!'))
        return false;
    FBytes.append("</message></").append(root).append('>');
    if (!ParseXmlBytes(FBytes, FDocument))
        return false;
    pugi::xml_node message;
    for (pugi::xml_node child = FDocument.document_element().first_child(); child; child = child.next_sibling())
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
            Result.From = QString::fromUtf8(XmlElementText(child));
        else if (std::strcmp(child.name(), "subject") == 0)
            Result.Subject = QString::fromUtf8(XmlElementText(child));
    }
    return true;
}

TMailFromSubject TMailHeaderReader::Read(const QString& FullFileName)
{
    FBytes.resize(0); // keeps its room for the next file
    if (FFile.Open(FullFileName)) {
        for (qint64 piece = FirstPiece;; piece *= 2) {
            if (FFile.ReadMore(FBytes, piece) <= 0)
                break; // the whole file, or a failed read: the mail document reads it
            const qsizetype stop = StopPlace(FBytes);
            if (stop == -2)
                break;
            if (stop >= 0) {
                FBytes.truncate(stop);
                TMailFromSubject result;
                if (!ReadingDependsOnRest(FBytes) && ReadClosedPart(result)) {
                    FFile.Close();
                    FDocument.reset();
                    return result;
                }
                break;
            }
        }
        FFile.Close();
    }
    FDocument.reset();
    TEMXmlParser parser;
    parser.LoadFromFile(FullFileName);
    return {parser.From(), parser.Subject()};
}

TMailFromSubject ReadMailFromSubject(const QString& FullFileName)
{
    TMailHeaderReader reader;
    return reader.Read(FullFileName);
}
