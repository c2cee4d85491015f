// The texts of one language file: each source text with its translation, in file order, and an
// index from the case-folded source text to its first entry, so a lookup costs one probe however
// long the file is (every start of a suite program makes a running client translate all its
// windows again).
//
// The file's text is kept whole and the source texts are places in it; the folded source texts
// lie one after the other in one buffer, each after its length, and the index is one flat table of
// slots that name the key's place and its entry.
// Loading a large file so makes a few large allocations instead of several per line.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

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
    void Load(const QString& text);
    void Clear();

    // The translation of the first entry whose source text equals key without regard to case
    // (Unicode case folding); null when there is none. An empty source text never matches.
    const QString* Find(QStringView key) const;

    QStringList SourceTexts() const;
    QStringList TranslatedTexts() const;

private:
    struct TEntry {
        qsizetype sourceStart, sourceSize;           // in FText
        qsizetype translationStart, translationSize; // in FText
        qsizetype keyPos;                            // in FKeys, -1 for an empty source text
    };
    // A slot of the index holds where its key lies, so a probe reads the slot and the key only,
    // and where its translation lies, so that a hit can fetch it while the key is compared.
    // Places are 32-bit: a file of 2^32 characters or more is refused.
    struct TSlot {
        quint32 keyPos;           // in FKeys
        quint32 tag;              // the key's hash, upper half: most probes of another key end here
        quint32 entry;            // entry + 1; 0 = free
        quint32 translationStart; // in FText
    };

    // Adds the entry of one line; gives its key's hash (0 without a key).
    quint64 AddLine(qsizetype start, qsizetype end, qsizetype first, qsizetype second);
    void Index(quint32 entry, quint64 hash);
    // The slot of the key, or the free slot where it would go.
    size_t Probe(QStringView folded, quint64 hash) const;
    QStringView KeyAt(qsizetype pos) const;
    // One text of every entry, by its place in FText.
    QStringList TextsAt(qsizetype TEntry::*start, qsizetype TEntry::*size) const;

    QString FText;
    QString FKeys;
    std::vector<TEntry> FEntries;
    // The translations as strings, each made when it is first looked up (most entries of a large
    // file never are); null until then.
    mutable std::vector<QString> FTranslations;
    std::vector<TSlot> FSlots;
    quint64 FSeed = 0;
};
