#include "uLinkManFile.h"
#include "QuenGlb.h"
#include "QuenPvar.h"
#include "core/uXmlFile.h"
#include <QCoreApplication>
#include "platform/uSysUtils.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char FirstNameTag[] = "firstname";
constexpr char LastNameTag[] = "lastname";
constexpr char EmailAddrTag[] = "emailaddr";

// An element holding text only (or nothing): a field of a contact when it has a field's name.
bool IsTextElement(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return false;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            return false;
    return true;
}

enum class TField { None, FirstName, LastName, EmailAddr };

TField FieldOf(const pugi::xml_node& node)
{
    if (!IsTextElement(node))
        return TField::None;
    const char* name = node.name();
    if (std::strcmp(name, FirstNameTag) == 0)
        return TField::FirstName;
    if (std::strcmp(name, LastNameTag) == 0)
        return TField::LastName;
    if (std::strcmp(name, EmailAddrTag) == 0)
        return TField::EmailAddr;
    return TField::None;
}

// An element whose children are searched for contacts: one with element children.
bool IsContactHolder(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && !IsTextElement(node);
}

// An element that holds contacts, and how many: its own and those of all the elements inside it.
struct THolder {
    pugi::xml_node Element;
    int All = 0;
};

// A contact as read, and the children of its element that are its run: from its first field up to
// the next firstname of the same element (or the end, when Next is null).
struct TFoundContact {
    TLinkMan Contact;
    size_t Holder;
    pugi::xml_node First;
    pugi::xml_node Next;
    bool HasFirstName = false;
    bool HasLastName = false;
    bool HasEmailAddr = false;
};

// Every contact under root in reading order, with the elements that hold them. Each element below
// the root that has element children holds contacts: a firstname starts a new one, a lastname or
// an emailaddr belongs to the current one; fields before the element's first firstname belong to
// its first contact. The first of each field in a contact counts; a missing one is empty. Elements
// are walked through the tree's links and a stack on the heap, never by recursion, so nesting of
// any depth is read. Contacts with the same three texts are numbered in reading order.
std::vector<TFoundContact> FindContacts(const pugi::xml_node& root, std::vector<THolder>& holders)
{
    std::vector<TFoundContact> found;
    holders.clear();
    // For each element being walked, innermost last: its holder and its current contact (or none).
    struct TOpen {
        size_t Holder;
        qsizetype Current;
    };
    std::vector<TOpen> open;
    pugi::xml_node node = root.first_child();
    while (node) {
        const TField field = open.empty() ? TField::None : FieldOf(node);
        if (field != TField::None) {
            TOpen& at = open.back();
            if (at.Current < 0 || (field == TField::FirstName && found[size_t(at.Current)].HasFirstName)) {
                if (at.Current >= 0)
                    found[size_t(at.Current)].Next = node;
                found.push_back({ {}, at.Holder, node, {} });
                at.Current = qsizetype(found.size()) - 1;
                ++holders[at.Holder].All;
            }
            TFoundContact& contact = found[size_t(at.Current)];
            const auto take = [&node](bool& have, QString& text) {
                if (!have)
                    text = QString::fromUtf8(XmlElementText(node));
                have = true;
            };
            if (field == TField::FirstName)
                take(contact.HasFirstName, contact.Contact.FirstName);
            else if (field == TField::LastName)
                take(contact.HasLastName, contact.Contact.LastName);
            else
                take(contact.HasEmailAddr, contact.Contact.EmailAddr);
        } else if (IsContactHolder(node)) {
            holders.push_back({ node });
            open.push_back({ holders.size() - 1, -1 });
            node = node.first_child();
            continue;
        }
        // The next node: a sibling, or a sibling of the elements that are done.
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == root)
                break;
            const THolder& done = holders[open.back().Holder];
            open.pop_back();
            if (!open.empty())
                holders[open.back().Holder].All += done.All;
        }
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }

    // The numbers of equal contacts, in one pass.
    QHash<QString, int> seen;
    for (TFoundContact& f : found) {
        const QString key = f.Contact.FirstName + QChar(0) + f.Contact.LastName + QChar(0) + f.Contact.EmailAddr;
        f.Contact.Occurrence = seen[key]++;
    }
    return found;
}

// Whether the element is the only element in a field of a contact (an element named as a field
// below the root's children): that is no field while it holds an element, and would become one
// without it, with a text that then counts.
bool IsOnlyElementOfAField(const pugi::xml_node& element)
{
    const pugi::xml_node field = element.parent();
    if (field.type() != pugi::node_element || field.parent().type() != pugi::node_element
        || field.parent().parent().type() == pugi::node_document)
        return false;
    const char* name = field.name();
    if (std::strcmp(name, FirstNameTag) != 0 && std::strcmp(name, LastNameTag) != 0 && std::strcmp(name, EmailAddrTag) != 0)
        return false;
    for (const pugi::xml_node child : field.children())
        if (child.type() == pugi::node_element && child != element)
            return false;
    return true;
}

// Takes a contact out of the document: its whole element when that holds no other contact, else
// the children of its run (the elements inside the run that hold contacts of their own stay). An
// element that is the only one in a field gives way to an empty "attribute", which holds no
// contact and is no field, so the field stays no field.
void RemoveContact(const TFoundContact& contact, THolder& holder)
{
    if (holder.All == 1) {
        pugi::xml_node parent = holder.Element.parent();
        if (IsOnlyElementOfAField(holder.Element))
            parent.insert_child_before("attribute", holder.Element);
        parent.remove_child(holder.Element);
        return;
    }
    pugi::xml_node node = contact.First;
    while (node && node != contact.Next) {
        const pugi::xml_node next = node.next_sibling();
        if (!IsContactHolder(node))
            holder.Element.remove_child(node);
        node = next;
    }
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
    if (!LoadXmlFile(path, doc, buffer, &error, TXmlParse::ForWritingBack))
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
    std::vector<THolder> holders;
    const std::vector<TFoundContact> found = FindContacts(doc.document_element(), holders);
    result.reserve(qsizetype(found.size()));
    for (const TFoundContact& f : found)
        result << f.Contact;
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
    std::vector<THolder> holders;
    const std::vector<TFoundContact> found = FindContacts(doc.document_element(), holders);
    const auto match = std::find_if(found.begin(), found.end(), [&Contact](const TFoundContact& f) {
        return f.Contact.SameTexts(Contact) && f.Contact.Occurrence == Contact.Occurrence;
    });
    if (match == found.end())
        return false;
    RemoveContact(*match, holders[match->Holder]);
    SaveXmlFile(doc, Path);
    return true;
}

QString LinkManFileName()
{
    if (ProjectVar)
        return LinkManFileName(ProjectVar->ExePath);
    return LinkManFileName(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}
