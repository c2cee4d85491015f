#include "uIniFile.h"
#include "uAnsiCodePage.h"
#include "uMessageBus.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVector>
#include <algorithm>
#include <functional>

namespace {

EIniFileException writeError(const QString& fileName)
{
    return EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A CR or LF in a name or value would start a new line of the file.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// One line of the file as it lies on disk, with what the profile rules make of it.
struct IniLine {
    enum Kind { Other, Section, Key };
    QByteArray content;  // without its line end
    QByteArray eol;      // "\n", "\r\n" or empty on an unterminated last line
    Kind kind = Other;
    QString name;        // section or key name, trimmed
    qsizetype valueOffset = 0; // Key: byte index just after the first "="
};

// The whole file, held as bytes so that a write can leave every line it does not touch as it was.
class IniDocument {
public:
    static IniDocument load(const QString& fileName, bool forWrite);

    int findSection(const QString& section) const;
    // Index of the next section header after line header (or the line count).
    int sectionEnd(int header) const;
    int findKey(int header, const QString& key) const;
    QString value(int line) const;

    void setValue(int line, const QString& value);
    void addKey(int header, const QString& key, const QString& value);
    void addSection(const QString& section, const QString& key, const QString& value);
    // Removes, in one pass, the lines of [from, to) for which drop holds; drop sees each line once,
    // in file order. The number of lines removed.
    int removeLinesIf(int from, int to, const std::function<bool(const IniLine&)>& drop);

    QByteArray bytes() const;
    const QVector<IniLine>& lines() const { return FLines; }

private:
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(const QString& text);
    IniLine makeLine(const QByteArray& content, const QByteArray& eol) const;
    void terminate(int line);

    QByteArray FBom;
    bool FLatin1 = false; // the file is not valid UTF-8 and is read byte by byte
    QByteArray FEol = "\n";
    QVector<IniLine> FLines;
};

IniDocument IniDocument::load(const QString& fileName, bool forWrite)
{
    IniDocument doc;
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError && forWrite)
            throw writeError(fileName);
    } else if (forWrite && file.exists()) {
        // Writing without having read would throw away every other line of the file.
        throw writeError(fileName);
    }

    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.FBom = bytes.left(3);
        bytes.remove(0, 3);
    }
    // Strict: a sequence cut off at the very end (a Latin-1 "Café" on the last line, without a
    // line end) counts as invalid too.
    doc.FLatin1 = !IsValidUtf8(bytes);
    const qsizetype firstLf = bytes.indexOf('\n');
    if (firstLf > 0 && bytes[firstLf - 1] == '\r')
        doc.FEol = "\r\n";

    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            doc.FLines.append(doc.makeLine(bytes.mid(pos), {}));
            break;
        }
        const bool crlf = lf > pos && bytes[lf - 1] == '\r';
        const qsizetype end = crlf ? lf - 1 : lf;
        doc.FLines.append(doc.makeLine(bytes.mid(pos, end - pos), crlf ? QByteArray("\r\n") : QByteArray("\n")));
        pos = lf + 1;
    }
    return doc;
}

QString IniDocument::decode(const QByteArray& bytes) const
{
    return FLatin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniDocument::encode(const QString& text)
{
    if (!FLatin1)
        return text.toUtf8();
    const bool fitsLatin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (fitsLatin1)
        return text.toLatin1();
    // A text that Latin-1 cannot hold: the whole file changes to UTF-8, its text kept, so that
    // it stays readable as one encoding and nothing is lost.
    FLatin1 = false;
    for (IniLine& line : FLines)
        line = makeLine(QString::fromLatin1(line.content).toUtf8(), line.eol);
    return text.toUtf8();
}

IniLine IniDocument::makeLine(const QByteArray& content, const QByteArray& eol) const
{
    IniLine line;
    line.content = content;
    line.eol = eol;
    const QString text = Trim(decode(content));
    if (text.startsWith(QLatin1Char(';')))
        return line;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = IniLine::Section;
            line.name = Trim(text.mid(1, close - 1));
        }
        return line;
    }
    const qsizetype eq = content.indexOf('=');
    if (eq < 0)
        return line;
    const QString key = Trim(decode(content.left(eq)));
    if (key.isEmpty())
        return line;
    line.kind = IniLine::Key;
    line.name = key;
    line.valueOffset = eq + 1;
    return line;
}

int IniDocument::findSection(const QString& section) const
{
    for (int i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == IniLine::Section && sameName(FLines[i].name, section))
            return i;
    return -1;
}

int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < FLines.size() && FLines[i].kind != IniLine::Section)
        ++i;
    return i;
}

int IniDocument::findKey(int header, const QString& key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (FLines[i].kind == IniLine::Key && sameName(FLines[i].name, key))
            return i;
    return -1;
}

QString IniDocument::value(int line) const
{
    const IniLine& l = FLines[line];
    QString v = Trim(decode(l.content.mid(l.valueOffset)));
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    return v;
}

void IniDocument::setValue(int line, const QString& value)
{
    const QByteArray encoded = encode(value);
    IniLine& l = FLines[line];
    l.content = l.content.left(l.valueOffset) + encoded;
}

void IniDocument::terminate(int line)
{
    if (line >= 0 && FLines[line].eol.isEmpty())
        FLines[line].eol = FEol;
}

void IniDocument::addKey(int header, const QString& key, const QString& value)
{
    // After the last key of the section, so that blank lines and comments that lead into the
    // next section stay with it.
    int after = header;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (FLines[i].kind == IniLine::Key)
            after = i;
    const QByteArray content = encode(key + QLatin1Char('=') + value);
    terminate(after);
    FLines.insert(after + 1, makeLine(content, FEol));
}

void IniDocument::addSection(const QString& section, const QString& key, const QString& value)
{
    // Both lines in one encoding step: a key or value that turns a Latin-1 file into UTF-8 must
    // not leave a header behind that was already encoded as Latin-1.
    const QByteArray both = encode(QLatin1Char('[') + section + QStringLiteral("]\n") + key + QLatin1Char('=') + value);
    const qsizetype lf = both.indexOf('\n'); // names and values hold no line break
    terminate(int(FLines.size()) - 1);
    FLines.append(makeLine(both.left(lf), FEol));
    FLines.append(makeLine(both.mid(lf + 1), FEol));
}

int IniDocument::removeLinesIf(int from, int to, const std::function<bool(const IniLine&)>& drop)
{
    int kept = from;
    for (int i = from; i < to; ++i) {
        if (drop(FLines[i]))
            continue;
        if (kept != i)
            FLines[kept] = std::move(FLines[i]);
        ++kept;
    }
    FLines.remove(kept, to - kept);
    return to - kept;
}

QByteArray IniDocument::bytes() const
{
    QByteArray out = FBom;
    for (const IniLine& l : FLines)
        out += l.content + l.eol;
    return out;
}

// The new content goes to a temporary file in the same folder that replaces the file only
// once it is complete and synced (QSaveFile's commit), so a reader never sees half a file.
void saveDocument(const QString& fileName, const IniDocument& doc)
{
    const bool existed = QFileInfo::exists(fileName);
    const QByteArray bytes = doc.bytes();
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && !existed)
        ok = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok)
        ok = file.write(bytes) == bytes.size();
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok)
        throw writeError(fileName);
}

// Every change reads the whole file and replaces it, so two changes that overlap (the settings
// form of one program saving while another program saves) would lose the key of the first.
// Writers of one file therefore take turns, between threads and processes of the user alike,
// through a named lock on the file's path. Without a usable runtime folder the change goes
// ahead unguarded rather than fail.
constexpr int WriteTurnWaitMs = 5000;

void changeDocument(const QString& fileName, const std::function<bool(IniDocument&)>& change)
{
    // The same name for every spelling of the path, also before the file exists.
    const QFileInfo info(fileName);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        canonical = (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
    platform::TNamedMutex turn(QStringLiteral("ini:") + canonical);
    try {
        // A holder that hangs (a stopped process) must not freeze every other writer: after
        // a while the change goes ahead unguarded.
        turn.Acquire(WriteTurnWaitMs);
    } catch (const EInOutError&) {
    }
    IniDocument doc = IniDocument::load(fileName, true);
    if (change(doc))
        saveDocument(fileName, doc);
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName)
{
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const IniDocument doc = IniDocument::load(FFileName, false);
    const int header = doc.findSection(section);
    const int line = header < 0 ? -1 : doc.findKey(header, key);
    return line < 0 ? def : doc.value(line);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString text = ReadString(section, key, QString());
    const bool hex = text.size() >= 3 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'));
    // Only decimal text or the "0x" form count; other spellings StrToInt knows ("$1A") do not.
    const bool decimal = std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('+');
    });
    if (!hex && !decimal)
        return def;
    return StrToIntDef(text, def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString s = oneLine(section), k = oneLine(key), v = oneLine(value);
    changeDocument(FFileName, [&](IniDocument& doc) {
        const int header = doc.findSection(s);
        if (header < 0) {
            doc.addSection(s, k, v);
        } else {
            const int line = doc.findKey(header, k);
            if (line < 0)
                doc.addKey(header, k, v);
            else
                doc.setValue(line, v);
        }
        return true;
    });
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return IniDocument::load(FFileName, false).findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    const IniDocument doc = IniDocument::load(FFileName, false);
    const int header = doc.findSection(section);
    return header >= 0 && doc.findKey(header, key) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    const IniDocument doc = IniDocument::load(FFileName, false);
    QStringList names;
    for (const IniLine& l : doc.lines())
        if (l.kind == IniLine::Section && !names.contains(l.name, Qt::CaseInsensitive))
            names.append(l.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    const IniDocument doc = IniDocument::load(FFileName, false);
    QStringList names;
    const int header = doc.findSection(section);
    if (header < 0)
        return names;
    const int end = doc.sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (doc.lines()[i].kind == IniLine::Key && !names.contains(doc.lines()[i].name, Qt::CaseInsensitive))
            names.append(doc.lines()[i].name);
    return names;
}

void TIniFile::EraseSection(const QString& section)
{
    changeDocument(FFileName, [&](IniDocument& doc) {
        // Every section of that name goes, so that a later duplicate does not come to light.
        bool erasing = false;
        return doc.removeLinesIf(0, int(doc.lines().size()), [&](const IniLine& line) {
            if (line.kind == IniLine::Section)
                erasing = sameName(line.name, section);
            return erasing;
        }) > 0;
    });
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    changeDocument(FFileName, [&](IniDocument& doc) {
        // Every duplicate of the key in the section goes, so that none comes to light.
        const int header = doc.findSection(section);
        if (header < 0)
            return false;
        return doc.removeLinesIf(header + 1, doc.sectionEnd(header), [&](const IniLine& line) {
            return line.kind == IniLine::Key && sameName(line.name, key);
        }) > 0;
    });
}
