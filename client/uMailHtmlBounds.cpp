#include "uMailHtmlBounds.h"
#include "uHtmlCrowdedTags.h"
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using TDocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

const char ReplacementCharacter[] = "\xEF\xBF\xBD";
const char ZeroWidthSpace[] = "\xE2\x80\x8B";

bool IsName(const xmlNode* node, const char* name) { return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0; }
bool IsAsciiBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The HTML as UTF-8 for the parser, whose document would end at a NUL.
QByteArray ParserInput(const QString& html)
{
    QByteArray utf8 = html.toUtf8();
    if (utf8.contains('\0'))
        utf8.replace(QByteArrayView("\0", 1), QByteArrayView(ReplacementCharacter));
    return utf8;
}

// True when text comes first (after blanks, comments and declarations): the parser puts it into a
// paragraph of its own making, which the text view would give margins the mail does not have.
bool StartsWithText(const QByteArray& html)
{
    const qsizetype size = html.size();
    qsizetype i = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (true) {
        while (i < size && IsAsciiBlank(static_cast<unsigned char>(html[i])))
            ++i;
        if (i >= size)
            return false;
        if (html[i] != '<')
            return true;
        const char next = i + 1 < size ? html[i + 1] : '\0';
        if (html.mid(i, 4) == "<!--") {
            const qsizetype end = html.indexOf("-->", i + 4);
            if (end < 0)
                return false;
            i = end + 3;
        } else if (next == '!' || next == '?') {
            const qsizetype end = html.indexOf('>', i);
            if (end < 0)
                return false;
            i = end + 1;
        } else {
            // A "<" that starts no tag is text to the parser.
            return !IsAsciiLetter(next) && next != '/';
        }
    }
}

// While it lives, this thread's libxml2 errors go to handler (libxml2 keeps the handler per thread).
class TParseErrorScope {
public:
    TParseErrorScope(void* data, xmlStructuredErrorFunc handler)
        : FHandler(xmlStructuredError)
        , FData(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(data, handler);
    }
    ~TParseErrorScope() { xmlSetStructuredErrorFunc(FData, FHandler); }
    TParseErrorScope(const TParseErrorScope&) = delete;
    TParseErrorScope& operator=(const TParseErrorScope&) = delete;

private:
    xmlStructuredErrorFunc FHandler;
    void* FData;
};

// Counts what the parser spends on end tags: an end tag that matches no open element, or one it
// cannot close, is searched for among all of them, and reported as a mismatch. The parser is
// stopped when the budget is spent; StoppedAt is then the byte it had reached.
struct TEndTagBudget {
    htmlParserCtxtPtr Context;
    qint64 WorkLeft;
    qsizetype StoppedAt = -1;
};

void CountEndTagSearch(void* data, xmlErrorPtr error)
{
    auto* budget = static_cast<TEndTagBudget*>(data);
    if (error == nullptr || error->code != XML_ERR_TAG_NAME_MISMATCH || budget->StoppedAt >= 0)
        return;
    htmlParserCtxtPtr context = budget->Context;
    budget->WorkLeft -= context->nameNr;
    if (budget->WorkLeft >= 0)
        return;
    const xmlParserInputPtr input = context->input;
    budget->StoppedAt = input != nullptr ? static_cast<qsizetype>(input->consumed) + (input->cur - input->base) : 0;
    xmlStopParser(context);
}

// The parsed tree (nullptr for an input with nothing in it); stoppedAt as in TEndTagBudget.
TDocPtr Parse(const QByteArray& html, qint64 endTagWork, qsizetype& stoppedAt)
{
    if (html.size() > INT_MAX)
        throw std::length_error("HTML too large");
    std::unique_ptr<htmlParserCtxt, decltype(&htmlFreeParserCtxt)> context(htmlNewParserCtxt(), &htmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    TEndTagBudget budget { context.get(), endTagWork };
    // The encoding is ours: a charset named inside the mail must not make the parser read the
    // UTF-8 as something else.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | XML_PARSE_HUGE | HTML_PARSE_IGNORE_ENC;
    TDocPtr doc(nullptr, &xmlFreeDoc);
    {
        TParseErrorScope errors(&budget, &CountEndTagSearch);
        doc.reset(htmlCtxtReadMemory(context.get(), html.constData(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
    }
    if (context->errNo == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    stoppedAt = budget.StoppedAt < 0 ? -1 : std::min<qsizetype>(budget.StoppedAt, html.size());
    return doc;
}

bool IsDocument(const xmlNode* node) { return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE; }

// Visits the tree from node on without recursion: enter(node) says whether to go into its
// children; leave(node) follows when they are done (at once when there are none or it did not).
template <typename Enter, typename Leave>
void WalkTree(xmlNode* node, Enter&& enter, Leave&& leave)
{
    while (node != nullptr) {
        if (enter(node) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        leave(node);
        while (node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || IsDocument(node))
                return;
            leave(node);
        }
        node = node->next;
    }
}

bool IsTextNode(const xmlNode* node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

// Whether the view starts a line at the element (a block, a table part, a line break).
bool StartsLine(const xmlNode* node)
{
    const htmlElemDesc* desc = htmlTagLookup(node->name);
    return (desc != nullptr && !desc->isinline) || IsName(node, "br");
}

// What the writer needs to know of the whole tree before it writes: the layout work of what lies
// inside each table (its bytes of text and lineWork for each element inside that starts a line),
// and the number of elements.
struct TTreeFacts {
    std::unordered_map<const xmlNode*, qint64> TableContent;
    qint64 Elements = 0;
};

TTreeFacts GatherFacts(xmlNode* first, qint64 lineWork)
{
    TTreeFacts facts;
    std::vector<qint64> open; // the work so far inside each open element
    WalkTree(
        first,
        [&open, &facts](xmlNode* node) {
            if (node->type == XML_ELEMENT_NODE) {
                ++facts.Elements;
                open.push_back(0);
                return true;
            }
            if (IsTextNode(node) && node->content != nullptr && !open.empty())
                open.back() += static_cast<qint64>(std::strlen(reinterpret_cast<const char*>(node->content)));
            return false;
        },
        [&open, &facts, lineWork](xmlNode* node) {
            if (node->type != XML_ELEMENT_NODE)
                return;
            const qint64 inside = open.back();
            open.pop_back();
            if (IsName(node, "table"))
                facts.TableContent[node] = inside;
            if (!open.empty())
                open.back() += inside + (StartsLine(node) ? lineWork : 0);
        });
    return facts;
}

// An attribute's value as its text (nullptr-free), or a null array for a bare attribute.
QByteArray AttributeValue(const xmlAttr* attribute)
{
    QByteArray value;
    for (const xmlNode* part = attribute->children; part != nullptr; part = part->next)
        if (part->content != nullptr)
            value += reinterpret_cast<const char*>(part->content);
    if (attribute->children != nullptr && value.isNull())
        value = "";
    return value;
}

// A colspan or rowspan value, cut to max.
qint64 SpanValue(const QByteArray& value, int max)
{
    qint64 n = 0;
    qsizetype i = 0;
    while (i < value.size() && IsAsciiBlank(static_cast<unsigned char>(value[i])))
        ++i;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && n <= max; ++i)
        n = n * 10 + (value[i] - '0');
    return std::min<qint64>(n, max);
}

bool IsSpan(const xmlAttr* attribute)
{
    const char* name = reinterpret_cast<const char*>(attribute->name);
    return std::strcmp(name, "colspan") == 0 || std::strcmp(name, "rowspan") == 0;
}

bool IsCell(const xmlNode* node) { return IsName(node, "td") || IsName(node, "th"); }
bool IsRowGroup(const xmlNode* node) { return IsName(node, "thead") || IsName(node, "tbody") || IsName(node, "tfoot"); }
bool IsTablePart(const xmlNode* node)
{
    return IsCell(node) || IsName(node, "tr") || IsRowGroup(node) || IsName(node, "caption") || IsName(node, "colgroup") || IsName(node, "col");
}
// Whether a table part sits where the table's grid has it: the view moves a cell up to its nearest
// row and a row to its nearest table, so one inside another element would add to a grid that
// GridCells does not count.
bool InItsPlace(const xmlNode* node)
{
    const xmlNode* parent = node->parent;
    if (parent == nullptr || parent->type != XML_ELEMENT_NODE)
        return false;
    if (IsName(parent, "table"))
        return true;
    if (IsCell(node))
        return IsName(parent, "tr");
    return IsName(node, "tr") && IsRowGroup(parent);
}
// Elements whose text the view never lays out (a style sheet, a script, the title).
bool IsRawText(const xmlNode* node) { return IsName(node, "style") || IsName(node, "script") || IsName(node, "title"); }

// The cells of a table's grid, as the view makes them: rows times the widest row's columns.
qint64 GridCells(const xmlNode* table, int maxSpan)
{
    qint64 rows = 0;
    qint64 columns = 0;
    qint64 strayColumns = 0; // cells outside any row
    const auto row = [&](const xmlNode* tr) {
        qint64 width = 0;
        for (const xmlNode* cell = tr->children; cell != nullptr; cell = cell->next) {
            if (cell->type != XML_ELEMENT_NODE || !IsCell(cell))
                continue;
            qint64 span = 1;
            for (const xmlAttr* a = cell->properties; a != nullptr; a = a->next)
                if (std::strcmp(reinterpret_cast<const char*>(a->name), "colspan") == 0)
                    span = std::max<qint64>(1, SpanValue(AttributeValue(a), maxSpan));
            width += span;
        }
        ++rows;
        columns = std::max(columns, width);
    };
    for (const xmlNode* child = table->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (IsName(child, "tr")) {
            row(child);
        } else if (IsRowGroup(child)) {
            for (const xmlNode* tr = child->children; tr != nullptr; tr = tr->next)
                if (tr->type == XML_ELEMENT_NODE && IsName(tr, "tr"))
                    row(tr);
        } else if (IsCell(child)) {
            ++strayColumns;
        }
    }
    if (strayColumns > 0) {
        ++rows;
        columns = std::max(columns, strayColumns);
    }
    return rows * columns;
}

// An empty block with a top border (a reply's separator line): the view keeps no borders on
// empty blocks, so it becomes a horizontal rule.
bool IsEmptyBorderedBlock(const xmlNode* node)
{
    if (!IsName(node, "div"))
        return false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!IsTextNode(child))
            return false;
        for (const xmlChar* c = child->content; c != nullptr && *c != 0; ++c)
            if (!IsAsciiBlank(*c))
                return false;
    }
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
        if (QByteArray(reinterpret_cast<const char*>(a->name)).toLower().contains("border-top") || AttributeValue(a).toLower().contains("border-top"))
            return true;
    return false;
}

// Where a line may break before the character (a conservative choice: only blanks and the
// scripts written without spaces).
bool IsBreak(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x200B || c == 0x2028 || c == 0x2029 || c == 0x3000
        || (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// What a flattened element leaves between its text and the text around it.
enum class TSeparator { None, Space, Line };

// Writes the tree anew within the bounds.
class TBoundedWriter {
public:
    TBoundedWriter(const TMailHtmlBounds& bounds, bool unwrapFirstParagraph, qsizetype sizeHint)
        : FBounds(bounds)
        , FTableWorkLeft(static_cast<double>(bounds.TableWork))
        , FUnwrapFirstParagraph(unwrapFirstParagraph)
    {
        FOut.reserve(sizeHint + sizeHint / 8 + 64);
    }

    void WriteTree(xmlNode* first)
    {
        FFacts = GatherFacts(first, FBounds.LineWork);
        FStyleRulesLeft = FBounds.StyleWork / std::max<qint64>(1, FFacts.Elements);
        WalkTree(
            first, [this](xmlNode* node) { return Enter(node); }, [this](xmlNode* node) { Leave(node); });
        FPending = TSeparator::None;
    }

    // Text that is no part of the tree, shown as it stands.
    void WriteText(const QByteArray& text)
    {
        FlushPending();
        FAtLineStart = false;
        WriteEscaped(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), false, true);
    }

    QByteArray Take() { return std::move(FOut); }

private:
    enum class TTableContext { None, Kept, Flattened };
    struct TFrame {
        const xmlNode* Node;
        bool Kept;
        bool Raw;
        bool Table;
        bool Block;
        TTableContext Tables; // what the nearest table around the children is
        TSeparator Separator;
    };

    bool Enter(xmlNode* node)
    {
        if (IsTextNode(node)) {
            WriteTextNode(node);
            return false;
        }
        if (node->type != XML_ELEMENT_NODE)
            return false; // comments, declarations, instructions
        const htmlElemDesc* desc = htmlTagLookup(node->name);
        const bool block = desc != nullptr && !desc->isinline;
        const TTableContext tables = FFrames.empty() ? TTableContext::None : FFrames.back().Tables;
        if (FUnwrapFirstParagraph && !IsName(node, "html") && !IsName(node, "body")) {
            FUnwrapFirstParagraph = false;
            if (IsName(node, "p") && node->properties == nullptr) {
                FFrames.push_back({ node, false, false, false, false, tables, TSeparator::None });
                return true;
            }
        }
        if (IsEmptyBorderedBlock(node)) {
            FPending = TSeparator::None;
            FOut += "<hr />";
            FRun = 0;
            FAtLineStart = true;
            return false;
        }
        if (desc != nullptr && desc->empty) {
            // Nothing nests in an empty element; it stays at any depth.
            FlushPending();
            WriteStartTag(node, true);
            if (IsName(node, "br") || IsName(node, "hr")) {
                FAtLineStart = true;
                FRun = 0;
            } else if (!block) {
                FAtLineStart = false; // an image, say
            }
            return false;
        }
        bool kept;
        bool table = false;
        TTableContext inner = tables;
        TSeparator separator = block ? TSeparator::Space : TSeparator::None;
        if (IsRawText(node)) {
            kept = true;
        } else if (IsName(node, "table")) {
            table = true;
            kept = KeepTable(node);
            inner = kept ? TTableContext::Kept : TTableContext::Flattened;
            separator = TSeparator::Line;
        } else if (IsTablePart(node)) {
            // Under a part that was kept too, so that a row flattened takes its cells along.
            kept = tables == TTableContext::Kept && FDepth < FBounds.MaxDepth && FFrames.back().Kept && InItsPlace(node);
            separator = IsCell(node) ? TSeparator::Space : TSeparator::Line;
        } else {
            kept = FDepth < FBounds.MaxDepth;
        }
        FFrames.push_back({ node, kept, IsRawText(node), table, block, inner, separator });
        if (!kept) {
            FPending = std::max(FPending, separator);
            return true;
        }
        if (block)
            FPending = TSeparator::None; // a block starts a line of its own
        WriteStartTag(node);
        if (block) {
            FRun = 0;
            FAtLineStart = true;
        }
        ++FDepth;
        if (table)
            ++FTables;
        return true;
    }

    void Leave(xmlNode* node)
    {
        if (FFrames.empty() || FFrames.back().Node != node)
            return;
        const TFrame frame = FFrames.back();
        FFrames.pop_back();
        if (!frame.Kept) {
            FPending = std::max(FPending, frame.Separator);
            return;
        }
        FOut += "</";
        FOut += reinterpret_cast<const char*>(node->name);
        FOut += '>';
        --FDepth;
        if (frame.Table)
            --FTables;
        if (frame.Block) {
            FPending = TSeparator::None;
            FRun = 0;
            FAtLineStart = true;
        }
    }

    // A table is kept when it is not too deep and its work fits the budget that is left.
    bool KeepTable(const xmlNode* table)
    {
        const int level = FTables + 1;
        // The table, a row group, a row and a cell must fit within the depth.
        if (level > FBounds.MaxTableDepth || FDepth + 4 > FBounds.MaxDepth)
            return false;
        const auto content = FFacts.TableContent.find(table);
        const double inside = content == FFacts.TableContent.end() ? 0.0 : static_cast<double>(content->second);
        const double work = (inside + static_cast<double>(FBounds.CellWork) * static_cast<double>(GridCells(table, FBounds.MaxSpan)))
            * std::ldexp(1.0, level - 1);
        if (work > FTableWorkLeft)
            return false;
        FTableWorkLeft -= work;
        return true;
    }

    // An empty element is closed in its tag: the view's parser does not know all of them as
    // empty (a <link> in the body would hide the rest of the page).
    void WriteStartTag(const xmlNode* node, bool empty = false)
    {
        FOut += '<';
        FOut += reinterpret_cast<const char*>(node->name);
        const bool cell = IsCell(node);
        for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
            FOut += ' ';
            FOut += reinterpret_cast<const char*>(a->name);
            const QByteArray value = AttributeValue(a);
            if (value.isNull())
                continue;
            FOut += "=\"";
            if (cell && IsSpan(a) && SpanValue(value, FBounds.MaxSpan) == FBounds.MaxSpan)
                FOut += QByteArray::number(FBounds.MaxSpan);
            else
                WriteEscaped(reinterpret_cast<const unsigned char*>(value.constData()), value.size(), true, false);
            FOut += '"';
        }
        FOut += empty ? " />" : ">";
    }

    void WriteTextNode(const xmlNode* node)
    {
        if (node->content == nullptr)
            return;
        const auto* text = node->content;
        const qsizetype size = static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(text)));
        if (!FFrames.empty() && FFrames.back().Raw) {
            // The parser reads a script or a style sheet as text up to its end tag, markup
            // included: written as it stands, that markup would reach the view as elements that no
            // bound has seen. The view runs no script and shows no script text, so a script's text
            // goes; a style sheet's is escaped, and the view reads it back as it was.
            if (IsName(FFrames.back().Node, "script"))
                return;
            if (IsName(FFrames.back().Node, "style")) {
                // The view matches every rule of every style sheet with every element: a sheet
                // that would take the rules past the budget is left out.
                const qint64 rules = std::count(text, text + size, '{');
                if (rules > FStyleRulesLeft)
                    return;
                FStyleRulesLeft -= rules;
            }
            WriteEscaped(text, size, false, false);
            return;
        }
        for (qsizetype i = 0; i < size; ++i) {
            if (!IsAsciiBlank(text[i])) {
                FlushPending();
                FAtLineStart = false;
                break;
            }
        }
        WriteEscaped(text, size, false, true);
    }

    // The separator a flattened element left, unless a line has just begun.
    void FlushPending()
    {
        if (FPending != TSeparator::None && !FAtLineStart) {
            FOut += FPending == TSeparator::Line ? "<br />" : " ";
            FRun = 0;
            FAtLineStart = FPending == TSeparator::Line;
        }
        FPending = TSeparator::None;
    }

    // UTF-8 text escaped for HTML; with runs, a zero-width space goes after every MaxRun
    // characters without a break.
    void WriteEscaped(const unsigned char* text, qsizetype size, bool attribute, bool runs)
    {
        for (qsizetype i = 0; i < size;) {
            const unsigned char c = text[i];
            qsizetype length = 1;
            char32_t code = c;
            if (c >= 0xF0) {
                length = 4;
                code = c & 0x07;
            } else if (c >= 0xE0) {
                length = 3;
                code = c & 0x0F;
            } else if (c >= 0xC0) {
                length = 2;
                code = c & 0x1F;
            }
            length = std::min(length, size - i);
            for (qsizetype k = 1; k < length; ++k)
                code = (code << 6) | (text[i + k] & 0x3F);
            if (runs) {
                if (IsBreak(code)) {
                    FRun = 0;
                } else if (++FRun > FBounds.MaxRun) {
                    FOut += ZeroWidthSpace;
                    FRun = 1;
                }
            }
            switch (c) {
            case '&':
                FOut += "&amp;";
                break;
            case '<':
                FOut += "&lt;";
                break;
            case '>':
                FOut += "&gt;";
                break;
            case '"':
                if (attribute)
                    FOut += "&quot;";
                else
                    FOut += '"';
                break;
            default:
                FOut.append(reinterpret_cast<const char*>(text + i), length);
            }
            i += length;
        }
    }

    const TMailHtmlBounds& FBounds;
    double FTableWorkLeft;
    bool FUnwrapFirstParagraph;
    QByteArray FOut;
    TTreeFacts FFacts;
    qint64 FStyleRulesLeft = 0;
    std::vector<TFrame> FFrames;
    int FDepth = 0;  // elements written and open
    int FTables = 0; // tables written and open
    qsizetype FRun = 0;             // characters since the last break
    TSeparator FPending = TSeparator::None;
    bool FAtLineStart = true;       // nothing written on the current line yet
};

} // namespace

QString BoundMailHtml(const QString& html, const TMailHtmlBounds& bounds)
{
    const QByteArray input = EscapeCrowdedTags(ParserInput(html), bounds.MaxAttributes);
    qsizetype stoppedAt = -1;
    TDocPtr doc = Parse(input, bounds.EndTagWork, stoppedAt);
    TBoundedWriter writer(bounds, StartsWithText(input), input.size());
    if (doc)
        writer.WriteTree(doc->children);
    if (stoppedAt >= 0)
        writer.WriteText(input.mid(stoppedAt));
    return QString::fromUtf8(writer.Take());
}
