#include "uMailHeaderReader.h"
#include "uEMXmlParser.h"
#include "uXmlFile.h"
#include <QFile>
#include <cstring>

namespace {

constexpr qint64 FirstPiece = 2 * 1024;

// The place of the first start tag named name (followed by ">", "/" or white space) from "from"
// on, -1 when there is none.
qsizetype StartTag(const QByteArray& bytes, const char* name, qsizetype from = 0)
{
    const QByteArray open = QByteArray("<") + name;
    for (qsizetype at = bytes.indexOf(open, from); at >= 0; at = bytes.indexOf(open, at + 1)) {
        const qsizetype after = at + open.size();
        if (after >= bytes.size())
            return -1;
        const char c = bytes.at(after);
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return at;
    }
    return -1;
}

// Where the read may stop: before the first body or attachment, once from and subject came
// before it; -1 while that is not known from these bytes.
qsizetype StopPlace(const QByteArray& bytes)
{
    const qsizetype body = StartTag(bytes, "body");
    const qsizetype attachment = StartTag(bytes, "attachment");
    qsizetype stop = body < 0 ? attachment : (attachment < 0 ? body : std::min(body, attachment));
    if (stop < 0)
        return -1;
    const qsizetype from = StartTag(bytes, "from");
    const qsizetype subject = StartTag(bytes, "subject");
    if (from < 0 || subject < 0 || from > stop || subject > stop)
        return -2; // the mail is not laid out so; read it whole
    return stop;
}

bool ReadClosedPart(QByteArray part, TMailFromSubject& result)
{
    // The part ends inside "message" inside the root: closed so, it reads as a whole file does.
    pugi::xml_document probe;
    probe.load_buffer(part.constData(), static_cast<size_t>(part.size()), pugi::parse_minimal);
    const pugi::xml_node probedRoot = probe.document_element();
    if (!probedRoot)
        return false;
    part += QByteArray("</message></") + probedRoot.name() + '>';
    pugi::xml_document doc;
    if (!ParseXmlBytes(part, doc))
        return false;
    pugi::xml_node message;
    for (pugi::xml_node child = doc.document_element().first_child(); child; child = child.next_sibling())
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

TMailFromSubject ReadMailFromSubject(const QString& FullFileName)
{
    QFile file(FullFileName);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes;
        qint64 piece = FirstPiece;
        while (true) {
            const QByteArray more = file.read(piece);
            if (more.isEmpty())
                break; // the whole file: the mail document reads it
            bytes += more;
            const qsizetype stop = StopPlace(bytes);
            if (stop == -2)
                break;
            if (stop >= 0) {
                TMailFromSubject result;
                if (ReadClosedPart(bytes.left(stop), result))
                    return result;
                break;
            }
            piece *= 2;
        }
    }
    TEMXmlParser parser;
    parser.LoadFromFile(FullFileName);
    return {parser.From(), parser.Subject()};
}
