#include "uLinkManFile.h"
#include "QuenGlb.h"
#include "QuenPvar.h"
#include "core/uXmlFile.h"
#include <QCoreApplication>
#include "platform/uSysUtils.h"
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

constexpr char FirstNameTag[] = "firstname";
constexpr char LastNameTag[] = "lastname";
constexpr char EmailAddrTag[] = "emailaddr";

// An element holding text only (or nothing): a field of a contact.
bool IsTextElement(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return false;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            return false;
    return true;
}

bool IsFieldName(const char* name)
{
    return std::strcmp(name, FirstNameTag) == 0 || std::strcmp(name, LastNameTag) == 0 ||
           std::strcmp(name, EmailAddrTag) == 0;
}

bool HasElementChildren(const pugi::xml_node& node)
{
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

// The contact of one element: true when it has a field. The first of each field counts.
bool ContactOf(const pugi::xml_node& element, TLinkMan& contact)
{
    bool found = false;
    bool haveFirst = false, haveLast = false, haveAddr = false;
    for (const pugi::xml_node child : element.children()) {
        if (!IsTextElement(child) || !IsFieldName(child.name()))
            continue;
        const QString text = QString::fromUtf8(XmlElementText(child));
        found = true;
        if (!haveFirst && std::strcmp(child.name(), FirstNameTag) == 0) {
            contact.FirstName = text;
            haveFirst = true;
        } else if (!haveLast && std::strcmp(child.name(), LastNameTag) == 0) {
            contact.LastName = text;
            haveLast = true;
        } else if (!haveAddr && std::strcmp(child.name(), EmailAddrTag) == 0) {
            contact.EmailAddr = text;
            haveAddr = true;
        }
    }
    return found;
}

// Walks the contact elements under root in reading order; visit returns false to stop.
void ForEachContact(const pugi::xml_node& root, const std::function<bool(const pugi::xml_node&, TLinkMan&)>& visit)
{
    QList<TLinkMan> seen;
    std::function<bool(const pugi::xml_node&)> walk = [&](const pugi::xml_node& element) {
        TLinkMan contact;
        if (ContactOf(element, contact)) {
            for (const TLinkMan& earlier : seen)
                if (earlier.SameTexts(contact))
                    ++contact.Occurrence;
            seen << contact;
            if (!visit(element, contact))
                return false;
        }
        for (const pugi::xml_node child : element.children())
            if (child.type() == pugi::node_element && !IsFieldName(child.name()) && HasElementChildren(child))
                if (!walk(child))
                    return false;
        return true;
    };
    for (const pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && HasElementChildren(child))
            if (!walk(child))
                return;
}

[[noreturn]] void RaiseLoadError(const QString& path, const QString& reason)
{
    throw EInOutError(QStringLiteral("Unable to load the link man file : ") + path + QLatin1Char('\r') + reason, EIO);
}

// Loads the file into doc; false when there is no file. Raises for an unreadable one or one
// without a root element.
bool LoadLinkManFile(const QString& path, pugi::xml_document& doc, QByteArray& buffer)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    QString error;
    if (!LoadXmlFile(path, doc, buffer, &error))
        RaiseLoadError(path, error);
    if (!doc.document_element())
        RaiseLoadError(path, QStringLiteral("The file has no root element."));
    return true;
}

void AppendTextElement(pugi::xml_node& parent, const char* name, const QString& text)
{
    const QByteArray bytes = XmlSafeUtf8(text);
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(bytes.constData());
}

} // namespace

QString LinkManFileName(const QString& ProgramFolder)
{
    return ProgramFolder + QStringLiteral("data/PostOfc/LinkMan/LinkMan.xml");
}

QList<TLinkMan> ReadLinkMen(const QString& Path)
{
    QList<TLinkMan> result;
    pugi::xml_document doc;
    QByteArray buffer;
    if (!LoadLinkManFile(Path, doc, buffer))
        return result;
    ForEachContact(doc.document_element(), [&](const pugi::xml_node&, TLinkMan& contact) {
        result << contact;
        return true;
    });
    return result;
}

void AppendLinkMan(const QString& Path, const QString& FirstName, const QString& LastName, const QString& EmailAddr,
                   const TLinkManClock& Now)
{
    pugi::xml_document doc;
    QByteArray buffer;
    if (!LoadLinkManFile(Path, doc, buffer)) {
        const QString folder = QFileInfo(Path).absolutePath();
        if (!QDir().mkpath(folder))
            throw EInOutError(QStringLiteral("Unable to create folder : ") + folder, EIO);
        doc.append_child("LinkMan");
    }
    pugi::xml_node root = doc.document_element();
    pugi::xml_node node = root.append_child("attribute");
    const QDateTime created = Now();
    node.append_attribute("id").set_value(("PH" + created.toString(QStringLiteral("yyMMdd")).toUtf8()).constData());
    AppendTextElement(node, FirstNameTag, FirstName);
    AppendTextElement(node, LastNameTag, LastName);
    AppendTextElement(node, EmailAddrTag, EmailAddr);
    AppendTextElement(node, "createtime", created.toString(QStringLiteral("yyyyMMddhhmmss")));
    AppendTextElement(node, "lastlinktime", Now().toString(QStringLiteral("yyyyMMddhhmmss")));
    SaveXmlFile(doc, Path);
}

bool DeleteLinkMan(const QString& Path, const TLinkMan& Contact)
{
    pugi::xml_document doc;
    QByteArray buffer;
    if (!LoadLinkManFile(Path, doc, buffer))
        return false;
    pugi::xml_node found;
    ForEachContact(doc.document_element(), [&](const pugi::xml_node& element, TLinkMan& contact) {
        if (contact.SameTexts(Contact) && contact.Occurrence == Contact.Occurrence) {
            found = element;
            return false;
        }
        return true;
    });
    if (!found)
        return false;
    found.parent().remove_child(found);
    SaveXmlFile(doc, Path);
    return true;
}

QString LinkManFileName()
{
    if (ProjectVar)
        return LinkManFileName(ProjectVar->ExePath);
    return LinkManFileName(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}
