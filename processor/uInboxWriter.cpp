#include "uInboxWriter.h"
#include "core/uXmlFile.h"
#include <pugixml.hpp>

namespace {

void AppendText(pugi::xml_node parent, const char* name, const QString& text)
{
    pugi::xml_node element = parent.append_child(name);
    if (!text.isEmpty())
        element.append_child(pugi::node_pcdata).set_value(XmlSafeUtf8(text).constData());
}

} // namespace

void WriteInboxFile(const TInboxMail& mail, const QString& path)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("mail");
    AppendText(root, "version", QStringLiteral("1.0"));
    root.append_child("mailtype");
    pugi::xml_node message = root.append_child("message");
    AppendText(message, "from", mail.From);
    AppendText(message, "to", mail.To);
    AppendText(message, "cc", mail.Cc);
    AppendText(message, "subject", mail.Subject);
    AppendText(message, "body", mail.Body);
    for (const QString& attachment : mail.AttachmentPaths)
        AppendText(message.append_child("attachment"), "filename", attachment);
    SaveXmlFile(doc, path);
}
