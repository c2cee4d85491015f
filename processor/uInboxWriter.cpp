#include "uInboxWriter.h"
#include "core/uXmlFile.h"
#include "platform/uFileSync.h"
#include "platform/uSysUtils.h"
#include <QFile>

namespace {

// Writes the elements of an XML file straight to a device, escaping each text on the way: the
// text is never held a second time in its escaped form (a body of markup characters grows to
// several times its size when escaped).
class TXmlStreamWriter {
public:
    explicit TXmlStreamWriter(QIODevice& out)
        : FOut(out)
    {
        FBuffer.reserve(kBufferSize + 16);
    }

    void Open(const char* name) { Tag("<", name); }
    void Close(const char* name) { Tag("</", name); }
    // An element holding text given as UTF-8. The markup characters are escaped, a carriage
    // return is written as a reference so that it reads back as one, and a character that XML
    // does not allow (a control character other than tab, line feed and carriage return, U+FFFE,
    // U+FFFF) becomes U+FFFD.
    void Element(const char* name, const QByteArray& utf8)
    {
        Open(name);
        const qsizetype n = utf8.size();
        const char* s = utf8.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '&') {
                Put("&amp;");
            } else if (c == '<') {
                Put("&lt;");
            } else if (c == '>') {
                Put("&gt;");
            } else if (c == '\r') {
                Put("&#13;");
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                Put(kReplacement);
            } else if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0xBF
                       && (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
                Put(kReplacement);
                i += 2;
            } else {
                FBuffer += char(c);
                if (FBuffer.size() >= kBufferSize)
                    Flush();
            }
        }
        Close(name);
    }
    void Element(const char* name, const QString& text) { Element(name, XmlSafeUtf8(text)); }
    // Hands what is buffered to the device; raises EInOutError when it cannot take it.
    void Flush()
    {
        if (FBuffer.isEmpty())
            return;
        if (FOut.write(FBuffer) != FBuffer.size())
            throw EInOutError(QStringLiteral("Cannot write file. %1").arg(FOut.errorString()), 0);
        FBuffer.clear();
    }

private:
    static constexpr qsizetype kBufferSize = 64 * 1024;
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

    void Tag(const char* open, const char* name)
    {
        Put(open);
        Put(name);
        Put(">");
    }
    void Put(const char* text)
    {
        FBuffer += text;
        if (FBuffer.size() >= kBufferSize)
            Flush();
    }

    QIODevice& FOut;
    QByteArray FBuffer;
};

} // namespace

namespace {

void WriteInboxXml(const TInboxMail& mail, QIODevice& file)
{
    TXmlStreamWriter xml(file);
    xml.Open("mail");
    xml.Element("version", QByteArray("1.0"));
    xml.Element("mailtype", QByteArray());
    xml.Open("message");
    xml.Element("from", mail.From);
    xml.Element("to", mail.To);
    xml.Element("cc", mail.Cc);
    xml.Element("subject", mail.Subject);
    if (mail.BodyUtf8.isEmpty())
        xml.Element("body", mail.Body);
    else
        xml.Element("body", mail.BodyUtf8);
    for (const QString& attachment : mail.AttachmentPaths) {
        xml.Open("attachment");
        xml.Element("filename", attachment);
        xml.Close("attachment");
    }
    xml.Close("message");
    xml.Close("mail");
    xml.Flush();
}

} // namespace

void WriteInboxFile(const TInboxMail& mail, const QString& path)
{
    SaveFileAtomically(path, [&mail](QIODevice& file) { WriteInboxXml(mail, file); });
}

void WriteInboxFileToDisk(const TInboxMail& mail, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()), 0);
    try {
        WriteInboxXml(mail, file);
        if (!FlushToDisk(file))
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()), 0);
    } catch (...) {
        file.remove();
        throw;
    }
}
