#include "uLanguageTable.h"
#include "Zstrrtns.h"
#include "platform/uAnsiCodePage.h"
#include <QStringDecoder>

namespace {

const QString Separator = QStringLiteral("~|~");

bool StartsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

QString DecodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes).sliced(2));
}

} // namespace

QString DecodeLanguageFile(const QByteArray& bytes)
{
    if (StartsWith(bytes, { 0xEF, 0xBB, 0xBF }))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    if (StartsWith(bytes, { 0xFF, 0xFE }))
        return DecodeUtf16(bytes, QStringConverter::Utf16LE);
    if (StartsWith(bytes, { 0xFE, 0xFF }))
        return DecodeUtf16(bytes, QStringConverter::Utf16BE);
    return Utf8OrWindows1252ToUnicode(bytes);
}

void TzLanguageTable::Clear()
{
    FSourceTexts.clear();
    FTranslatedTexts.clear();
    FIndex.clear();
}

void TzLanguageTable::Load(QStringView text)
{
    Clear();
    // An estimate of the line count from the first few kilobytes spares the lists and the index
    // their growing steps on a large file.
    const qsizetype sample = qMin<qsizetype>(text.size(), 8192);
    const qsizetype breaks = text.first(sample).count(u'\n') + 1;
    const qsizetype expected = sample > 0 ? breaks * (text.size() / sample) + 1 : 0;
    FSourceTexts.reserve(expected);
    FTranslatedTexts.reserve(expected);
    FIndex.reserve(expected);

    const QChar* chars = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && chars[end] != u'\r' && chars[end] != u'\n')
            ++end;
        AddLine(text.sliced(start, end - start));
        start = end;
        if (start < n) // past the line break: CR LF, or one CR or LF
            start += chars[start] == u'\r' && start + 1 < n && chars[start + 1] == u'\n' ? 2 : 1;
    }
}

void TzLanguageTable::AddLine(QStringView line)
{
    // The fields DelimField(line, "~|~", 1) and DelimField(line, "~|~", 2), taken in one pass.
    const qsizetype first = line.indexOf(Separator);
    QString source;
    QString translation;
    if (first < 0) {
        source = TrimBlanks(line.toString());
    } else {
        source = TrimBlanks(line.first(first).toString());
        const QStringView rest = line.sliced(first + Separator.size());
        const qsizetype second = rest.indexOf(Separator);
        translation = (second < 0 ? rest : rest.first(second)).toString();
    }
    const qsizetype entry = FSourceTexts.size();
    if (!source.isEmpty()) {
        QString key = source.toCaseFolded();
        auto it = FIndex.find(key);
        if (it == FIndex.end())
            FIndex.insert(std::move(key), entry); // the first line of a source text decides
    }
    FSourceTexts.append(std::move(source));
    FTranslatedTexts.append(std::move(translation));
}

const QString* TzLanguageTable::Find(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    const auto it = FIndex.constFind(key.toCaseFolded());
    return it == FIndex.cend() ? nullptr : &FTranslatedTexts[*it];
}
