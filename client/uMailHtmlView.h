// The view of a mail's HTML body: shown read-only like a browser page, or edited in place. Its
// document loads nothing from outside (no network, no local file: an <img> of "/dev/zero" would
// read until memory runs out), follows no link and opens no window.
#pragma once
#include <QTextBrowser>
#include <QTextDocument>

// A document whose every outside resource is empty: images are a blank placeholder (an empty
// answer would make the image handler read the named file itself), style sheets are empty.
class TMailTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit TMailTextDocument(QObject* parent = nullptr);
    // How often an outside resource was asked for (and refused).
    int RefusedResources() const { return FRefused; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int FRefused = 0;
};

class TMailHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMailHtmlView(QWidget* parent = nullptr);

    // Replaces the page by html, bounded first (see BoundMailHtml) and checked against the
    // layout's height limit (see MailPageHeightBound) before it is laid out: nothing a mail holds
    // can make its layout take long or loop. The layout then goes on in steps between other
    // events. An empty block with a top border (a reply's separator line) is drawn as a horizontal
    // rule: the text engine keeps no borders on empty blocks, a rule it keeps.
    void WriteHtml(const QString& html);
    // "On": the page can be edited; anything else: read-only, as a page in a browser.
    void SetDesignMode(const QString& mode);
    QString DesignMode() const { return FDesignMode; }
    // The page as HTML, from its "<html" on (the document type line before it is left out).
    QString PageHtml() const;
    TMailTextDocument* MailDocument() const { return FDocument; }

private:
    TMailTextDocument* FDocument;
    QString FDesignMode = QStringLiteral("off");
};
