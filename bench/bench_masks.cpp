// File masks over 1,000,000 names against fnmatch(3) with FNM_CASEFOLD, the C library's own
// matcher, under LC_ALL=C and C.UTF-8 (fnmatch reads multibyte characters under the latter).
// The masks take the names as the folder scan has them (QString); fnmatch takes the UTF-8 bytes.
// Best of five runs each; the match counts are printed to show both sides agree. Mask texts given
// as arguments run only those cases.
#include "util/ZMatch.h"
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <fnmatch.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const int NameCount = 1000000;
const int Runs = 5;

// Mail files named by their time stamp, mixed with other files a post-office folder collects.
QStringList MakeNames()
{
    QRandomGenerator random(11);
    const QStringList extensions { "xml", "XML", "txt", "eml", "xsl", "bak", "pdf", "" };
    const QStringList words { "MAIL", "mail", "Report", "Übersicht", "invoice", "IMG_", "draft" };
    QStringList names;
    names.reserve(NameCount);
    for (int k = 0; k < NameCount; ++k) {
        const QString stamp = QStringLiteral("%1%2%3")
                                  .arg(2000 + random.bounded(30))
                                  .arg(random.bounded(100000000), 8, 10, QLatin1Char('0'))
                                  .arg(random.bounded(1000));
        const QString& word = words.at(random.bounded(words.size()));
        const QString& extension = extensions.at(random.bounded(extensions.size()));
        QString name = random.bounded(2) ? stamp + word + QString::number(random.bounded(100)) : word + QLatin1Char(' ') + stamp;
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        names.append(name);
    }
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList names = MakeNames();
    std::vector<std::string> utf8Names;
    utf8Names.reserve(names.size());
    for (const QString& name : names)
        utf8Names.push_back(name.toStdString());
    const QString folder = QStringLiteral("/home/user/Post/Inbox/");

    struct Case {
        const char* title;
        QString masks;
    };
    const std::vector<Case> cases {
        { "*.xml", QStringLiteral("*.xml") },
        { "20??*MAIL*.x?l", QStringLiteral("20??*MAIL*.x?l") },
        { "*.xml|*.txt|20??*MAIL*.eml", QStringLiteral("*.xml|*.txt|20??*MAIL*.eml") },
    };

    std::printf("%d names; best of %d runs, ms\n", NameCount, Runs);
    std::printf("%-28s %10s %12s %12s %10s %10s\n", "masks", "TzFileMatch", "fnmatch C", "fnmatch UTF8", "x C", "x UTF8");
    const QStringList only = app.arguments().mid(1);
    for (const Case& c : cases) {
        if (!only.isEmpty() && !only.contains(c.masks))
            continue;
        TzFileMatchList list;
        list.AssignMaskPatterns(c.masks);
        std::vector<std::string> patterns;
        for (const QString& mask : c.masks.split(QLatin1Char('|')))
            patterns.push_back(mask.toStdString());

        int ours = 0;
        const double oursMs = BestMs(Runs, [&] {
            int n = 0;
            for (const QString& name : names)
                n += list.IsMatchMaskList(folder, name) ? 1 : 0;
            return n;
        }, ours);

        const auto fnmatchRun = [&] {
            int n = 0;
            for (const std::string& name : utf8Names) {
                for (const std::string& pattern : patterns) {
                    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                        ++n;
                        break;
                    }
                }
            }
            return n;
        };
        int plainC = 0;
        std::setlocale(LC_ALL, "C");
        const double cMs = BestMs(Runs, fnmatchRun, plainC);
        int utf8 = 0;
        if (!std::setlocale(LC_ALL, "C.UTF-8"))
            std::fprintf(stderr, "C.UTF-8 locale missing\n");
        const double utf8Ms = BestMs(Runs, fnmatchRun, utf8);
        std::setlocale(LC_ALL, "C");

        std::printf("%-28s %10.1f %12.1f %12.1f %9.2fx %9.2fx   matches %d / %d / %d\n", c.title, oursMs, cMs, utf8Ms,
                    oursMs / cMs, oursMs / utf8Ms, ours, plainC, utf8);
    }
    return 0;
}
