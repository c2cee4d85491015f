// The texts of one language file: each source text with its translation, in file order, and an
// index from the case-folded source text to its first entry, so a lookup costs one hash probe
// however long the file is (every start of a suite program makes a running client translate all
// its windows again).
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// The text of a language file: a byte-order mark selects UTF-8, UTF-16 little-endian or UTF-16
// big-endian; without one the bytes are UTF-8 when they are valid UTF-8, else Windows-1252 (files
// made on Windows are in its code page).
QString DecodeLanguageFile(const QByteArray& bytes);

class TzLanguageTable {
public:
    // Replaces the entries by the lines of text. Lines end at CR LF, LF or CR; a line break at the
    // very end makes no empty last line. Each line gives one entry: the source text is what comes
    // before the first "~|~" (the whole line without one) with spaces (U+0020 only) trimmed from
    // both ends; the translation is what follows it up to a second "~|~" or the line's end,
    // exactly as written.
    void Load(QStringView text);
    void Clear();

    // The translation of the first entry whose source text equals key without regard to case
    // (Unicode case folding); null when there is none. An empty source text never matches.
    const QString* Find(const QString& key) const;

    const QStringList& SourceTexts() const { return FSourceTexts; }
    const QStringList& TranslatedTexts() const { return FTranslatedTexts; }

private:
    void AddLine(QStringView line);

    QStringList FSourceTexts;
    QStringList FTranslatedTexts;
    QHash<QString, qsizetype> FIndex; // case-folded source text -> its first entry
};
