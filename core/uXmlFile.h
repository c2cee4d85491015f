// Reading and writing XML files with pugixml the way every file of the suite is handled:
// reading takes a byte-order mark or the declared encoding, else UTF-8, else Windows-1252 (the
// code page of files written on Windows), and never expands a DTD or an outside entity. Every
// character that XML does not allow is read as U+FFFD: a control character other than tab, LF and
// CR (a NUL among them), a reference to such a character (which the parser would otherwise cut a
// text at, or let through), U+FFFE, U+FFFF, and a byte sequence that is no UTF-8 in a file that is
// UTF-8 by its byte-order mark or declaration. A tree read so is always written in a form that
// reads back the same. Writing goes out in UTF-8 without a declaration, a carriage return as
// "&#13;" (so that it reads back as one), through a temporary file in the same folder that is
// renamed into place only once it is complete. Neither reading nor writing recurses per level of
// nesting: a file nested as deep as memory allows is read and written.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>
#include <pugixml.hpp>

class QFile;

// Parses the bytes of an XML file into doc. The buffer is parsed in place where it can be, so it
// must stay alive, untouched, as long as doc is used. True when the document is well-formed;
// otherwise, when error is given, it receives why not.
bool ParseXmlBytes(QByteArray& buffer, pugi::xml_document& doc, QString* error = nullptr);

// Parses the first bytes of an XML file as ParseXmlBytes parses a whole one: true when they are
// well-formed as far as they go, elements still open at their end included (doc then holds what
// they give). The caller cuts them where a text or a tag ends, never inside a tag, a reference or
// a character.
bool ParseXmlPrefix(QByteArray& buffer, pugi::xml_document& doc);

// Whether the bytes that follow the first bytes of a file (head) may change how ParseXmlBytes
// reads those: the file has no byte-order mark, is not wide and names no encoding the parser
// knows, so it reads as UTF-8 only when all of it is valid UTF-8 (else as Windows-1252), and the
// head holds a byte above 0x7F.
bool ReadingDependsOnRest(const QByteArray& head);

// What a parse keeps besides elements, attributes and texts: nothing, for a file whose texts are
// read; or also the comments and processing instructions, for a document that is written back
// whole, so that the rewrite keeps them and the texts they split read as before.
enum class TXmlParse { TextsOnly, ForWritingBack };

// Reads the file into buffer and parses it as ParseXmlBytes does; false (and doc empty) when the
// file is missing, unreadable, no regular file (a named pipe is never waited on) or not
// well-formed, with the reason in error when it is given. Never raises for a bad file.
bool LoadXmlFile(const QString& path, pugi::xml_document& doc, QByteArray& buffer, QString* error = nullptr,
                 TXmlParse how = TXmlParse::TextsOnly);

// A file's bytes and what its tree was parsed from. A long text that the parser would take as it
// is (an attachment's Base64: no reference, no carriage return) is left where it lies in Bytes
// and stands in the parsed Markup as a one-character placeholder, so that the parser does not
// walk it; XmlElementText with the source gives every element's real text.
struct TXmlSource {
    struct TLongText {
        const char* Placeholder; // the value of its text node in the tree
        qsizetype Offset;        // in Bytes
        qsizetype Length;
        bool MayHoldWhiteSpace;  // false: no byte up to 0x20 in it
    };
    QByteArray Bytes;  // the file's bytes, in UTF-8 unless declared Latin-1
    QByteArray Markup; // what was parsed in place when there are long texts; else the tree lies on Bytes
    std::vector<TLongText> LongTexts;
    // Set when the long texts were left in the file instead of being read into Bytes (which is then
    // empty): the file, kept open, and their offsets are in it.
    std::shared_ptr<QFile> File;
    // The file Bytes were read from, kept open when it holds the long texts where Bytes hold them.
    std::shared_ptr<QFile> ReadFrom;

    // The long text that the text node stands for, or nullptr.
    const TLongText* LongText(const pugi::xml_node& text) const;
    // Reads n of a long text's bytes, from its byte at, into out; false when they cannot be read
    // (the file has been cut short since).
    bool ReadLongText(const TLongText& text, qsizetype at, char* out, qsizetype n) const;
    // Gives Bytes back and reads the long texts from the file from now on, when it holds them;
    // true when it does. The tree, parsed from Markup, stays as it is.
    bool LeaveLongTextsInFile();
};

// Reads n bytes of the file from offset into out; false when they cannot be read (the file has
// been cut short since).
bool ReadFileAt(QFile& file, qint64 offset, char* out, qint64 n);

// LoadXmlFile, with long texts set aside. The source must stay alive, untouched, as long as doc
// is used. False (doc and source empty) as with LoadXmlFile.
bool LoadXmlFile(const QString& path, pugi::xml_document& doc, TXmlSource& source, QString* error = nullptr);

// LoadXmlFile, with long texts that are plainly Base64 (its characters and white space other than
// a carriage return, nothing else) left in the file: the file is read a piece at a time and only
// the rest of it is held, so a large attachment never lies in memory. Every check of LoadXmlFile
// applies to the whole file, and the tree and texts are the same; a file that does not read this
// way (another encoding, a fault to report) is read as LoadXmlFile reads it.
bool LoadXmlFileLeavingLongTexts(const QString& path, pugi::xml_document& doc, TXmlSource& source, QString* error = nullptr);

// Writes doc to path: raw (no white space added), no declaration, start and end tags for every
// element, UTF-8. An existing file is replaced in one step. Raises EInOutError when the file
// cannot be created or written; the target is then left as it was.
void SaveXmlFile(const pugi::xml_document& doc, const QString& path);

// SaveXmlFile, except that each element for which StreamedText gives data is written with that
// data as its only text, straight from it (escaped where it needs to be), whatever the element
// holds in the tree: a large text such as an attachment's Base64 is then neither copied into the
// tree nor through the writer's escaping. The data must stay alive while the file is written.
using TStreamedText = std::function<const QByteArray*(const pugi::xml_node& element)>;
void SaveXmlFile(const pugi::xml_document& doc, const QString& path, const TStreamedText& StreamedText);

// The UTF-8 form of text for an element or attribute, with every character that XML 1.0 does
// not allow (control characters other than tab, CR and LF, unpaired surrogates, U+FFFE, U+FFFF)
// replaced by U+FFFD. Markup characters are escaped by the writer, not here.
QByteArray XmlSafeUtf8(const QString& text);
// The same for text that is already bytes (UTF-8 expected, e.g. Base64); plain ASCII passes
// through without a copy.
QByteArray XmlSafeUtf8(const QByteArray& bytes);

// The text of an element: its direct text and CDATA children, joined with one space when there
// are several; empty when it has none.
QByteArray XmlElementText(const pugi::xml_node& element);
// The same for a tree loaded with its source: long texts are taken from the file's bytes.
QByteArray XmlElementText(const pugi::xml_node& element, const TXmlSource& source);
// That text, as UTF-8 decoded, made straight as a string: a long text is never held as bytes
// beside it, and one left in the file is decoded from there a piece at a time.
QString XmlElementString(const pugi::xml_node& element, const TXmlSource& source);
