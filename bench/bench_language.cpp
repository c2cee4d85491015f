// Language translation: loading a 100,000-line language file and translating 100,000 texts (half
// of them in the file, in mixed letter case) against an awk hash join of the same two files in the
// same run; and TranslateComponent over a window of 2,000 controls against setting the same
// translated texts on them directly. The lookups are the best of several runs; the window's two
// ways are timed in turns (see BenchComponent).
#include "util/zInter.h"
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Lines = 100000;
constexpr int Texts = 100000;
constexpr int Widgets = 2000;
constexpr int Runs = 9;
constexpr int ComponentPairs = 41;

QString SourceText(int i) { return QStringLiteral("Source text number %1 of the mail client").arg(i); }
QString Translation(int i) { return QStringLiteral("Übersetzter Text Nummer %1 des Mail-Programms").arg(i); }

// ASCII letters turned to upper or lower case at random.
QString MixCase(QString text, QRandomGenerator& random)
{
    for (QChar& c : text)
        if (c.unicode() < 0x80 && c.isLetter() && random.bounded(2))
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return text;
}

void WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double BestMs(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

void BenchLookups(const QString& folder)
{
    QRandomGenerator random(20021121);
    QString lang;
    for (int i = 0; i < Lines; ++i)
        lang += SourceText(i) + QStringLiteral("~|~") + Translation(i) + QLatin1Char('\n');
    QString texts;
    for (int i = 0; i < Texts; ++i)
        texts += (i % 2 ? MixCase(SourceText(int(random.bounded(Lines))), random)
                        : QStringLiteral("Text %1 that no line of the file holds").arg(i))
            + QLatin1Char('\n');
    const QString langPath = folder + QStringLiteral("/german.lng");
    const QString textsPath = folder + QStringLiteral("/texts.txt");
    WriteFile(langPath, lang);
    WriteFile(textsPath, texts);
    WriteFile(folder + QStringLiteral("/Language.INI"), QStringLiteral("[Setup]\nRecStrFileName=german.lng\n"));
    InitInterUnit(folder + QStringLiteral("/Language.INI"));

    qsizetype translated = 0;
    const double load = BestMs([&] { LoadLanguageFile(); });
    const QStringList list = ReadFile(textsPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const double lookups = BestMs([&] {
        for (const QString& text : list)
            translated += TranslateText(text) != text ? 1 : 0;
    });
    // The texts are in memory, as a program's texts are; reading them from the file as awk does
    // is shown apart.
    const double ours = BestMs([&] {
        LoadLanguageFile();
        translated = 0;
        for (const QString& text : list)
            if (TranslateText(text) != text)
                ++translated;
    });
    QStringList readBack;
    const double readTexts = BestMs([&] { readBack = ReadFile(textsPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts); });

    // The same join in awk: the file's source texts trimmed and lower-cased into a hash, each text
    // looked up the same way and printed translated or as it was.
    const QString program = QStringLiteral(
        "NR==FNR { k=$1; gsub(/^ +| +$/, \"\", k); k=tolower(k); if (!(k in t)) t[k]=$2; next }"
        "{ k=$0; gsub(/^ +| +$/, \"\", k); k=tolower(k); if ((k in t) && t[k] != \"\") print t[k]; else print $0 }");
    const double awk = BestMs([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("awk"), { QStringLiteral("-F"), QStringLiteral("~[|]~"), program, langPath, textsPath });
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            qFatal("awk failed: %s", p.readAllStandardError().constData());
    });
    std::printf("language file: %d lines, %d texts looked up, %lld translated\n", Lines, Texts, qlonglong(translated));
    std::printf("  load alone: %.1f ms; lookups alone: %.1f ms; reading and splitting the texts file: %.1f ms\n", load, lookups, readTexts);
    std::printf("  load + translate: %.1f ms; awk hash join: %.1f ms; ratio %.2f (goal at most 0.30)\n", ours, awk, ours / awk);
}

void BenchComponent(const QString& folder)
{
    QString lang;
    for (int i = 0; i < Widgets; ++i)
        lang += QStringLiteral("Caption %1~|~Beschriftung %1\nHint %1~|~Hinweis %1\n").arg(i);
    WriteFile(folder + QStringLiteral("/german.lng"), lang);
    SetLanguageFile(QStringLiteral("german.lng"));

    QWidget form;
    auto* grid = new QGridLayout(&form);
    QList<QWidget*> controls;
    for (int i = 0; i < Widgets; ++i) {
        QWidget* w = nullptr;
        switch (i % 5) {
        case 0: w = new QLabel(&form); break;
        case 1: w = new QPushButton(&form); break;
        case 2: w = new QCheckBox(&form); break;
        case 3: w = new QRadioButton(&form); break;
        default: w = new QGroupBox(&form); break;
        }
        grid->addWidget(w, i / 40, i % 40);
        controls << w;
    }
    form.show();
    QApplication::processEvents();

    // The texts made ready beforehand: the direct way only sets them.
    const auto textsOf = [](const QString& pattern) {
        QStringList list;
        for (int i = 0; i < Widgets; ++i)
            list << pattern.arg(i);
        return list;
    };
    const QStringList englishCaptions = textsOf(QStringLiteral("Caption %1")), englishHints = textsOf(QStringLiteral("Hint %1"));
    const QStringList germanCaptions = textsOf(QStringLiteral("Beschriftung %1")), germanHints = textsOf(QStringLiteral("Hinweis %1"));
    const auto setTexts = [&](const QStringList& captions, const QStringList& hints) {
        for (int i = 0; i < Widgets; ++i) {
            QWidget* w = controls[i];
            if (auto* label = qobject_cast<QLabel*>(w))
                label->setText(captions[i]);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                button->setText(captions[i]);
            else
                static_cast<QGroupBox*>(w)->setTitle(captions[i]);
            if (i % 2 == 0)
                w->setToolTip(hints[i]);
        }
    };
    const auto english = [&] {
        setTexts(englishCaptions, englishHints);
        QApplication::processEvents();
    };
    // The two ways are timed in turns, each after the same reset and repaint, and compared pair by
    // pair: on a shared machine the time of either way drifts by a third from one moment to the
    // next, so that the best runs of two separate series compare moments as much as code. The
    // first pair is timed apart: its translation makes the translated strings and gives every
    // control its character-set mark, once per language load.
    const auto timed = [](const std::function<void()>& run) {
        QElapsedTimer clock;
        clock.start();
        run();
        return clock.nsecsElapsed() / 1e6;
    };
    const auto setDirectly = [&] { setTexts(germanCaptions, germanHints); };
    const auto translate = [&] { TranslateComponent(&form); };
    english();
    const double firstDirect = timed(setDirectly);
    english();
    const double firstTranslate = timed(translate);
    std::vector<double> direct, translated, ratios;
    for (int i = 0; i < ComponentPairs; ++i) {
        english();
        direct.push_back(timed(setDirectly));
        english();
        translated.push_back(timed(translate));
        ratios.push_back(translated.back() / direct.back());
    }
    if (static_cast<QLabel*>(controls[0])->text() != QStringLiteral("Beschriftung 0"))
        qFatal("the window was not translated");
    std::printf("window of %d controls, %d pairs of runs: TranslateComponent median %.2f ms (best %.2f); the same texts set directly median %.2f ms (best %.2f)\n",
                Widgets, ComponentPairs, Median(translated), *std::min_element(translated.begin(), translated.end()), Median(direct),
                *std::min_element(direct.begin(), direct.end()));
    std::printf("  first translation %.2f ms, first direct setting %.2f ms\n", firstTranslate, firstDirect);
    std::printf("  median ratio of a pair %.2f (goal at most 1.30)\n", Median(ratios));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir session; // a runtime folder of its own: the broadcasts reach no running program
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLookups(folder.path());
    BenchComponent(folder.path());
    return 0;
}
