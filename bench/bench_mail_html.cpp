// The mail view opening ordinary and hostile HTML bodies: newsletters of 10 to 300 KB, a digest of
// layout tables, an office-client reply, a long report, and every shape that froze the earlier
// rich-text view. For each: the longest stall of the window's thread while the mail opens (the
// longest lateness of a 10 ms timer, from WriteHtml until the page or its text is shown), the time until
// it is shown, how it was shown (the engine's page, or the text alone after the page was stopped
// or its renderer ended), and the peak resident memory of this process (the window's; the
// engine's renderer is a process of its own). Each case runs in a child process of its own, whose
// engine has already shown a blank page (its start is the "start" column).
//
//   bench_mail_html                 runs every case (best of RUNS by time, default 3) and prints a table
//   bench_mail_html <case>          one case: prints "<ms> <peak KB> <resident KB before> 0 <stall ms> <start ms> <page|text>"
//
// LIMIT (seconds, default 60) is how long a child may run.
#include "BenchSupport.h"
#include "HostileHtml.h"
#include "client/uMailHtmlView.h"
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace hostilehtml;

struct TCase {
    const char* Name;
    const char* What;
    std::function<QString()> Html;
};

QString Repeat(const QString& piece, qsizetype bytes) { return piece.repeated(bytes / piece.size() + 1); }

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        // Ordinary mail.
        { "newsletter-10k", "newsletter 10 KB", [] { return Newsletter(10 * 1024); } },
        { "newsletter-70k", "newsletter 70 KB", [] { return Newsletter(70 * 1024); } },
        { "newsletter-140k", "newsletter 140 KB", [] { return Newsletter(140 * 1024); } },
        { "newsletter-300k", "newsletter 300 KB", [] { return Newsletter(300 * 1024); } },
        { "digest-40", "digest, 40 boxes in tables 6 deep", [] { return Digest(40); } },
        { "digest-120", "digest, 120 boxes in tables 6 deep", [] { return Digest(120); } },
        { "office-reply", "office-client reply with lists", [] { return OfficeReply(); } },
        { "report-9000", "9,000 paragraphs (1.7 MB)", [] { return LongParagraphs(9000); } },
        // Shapes that froze the rich-text view.
        { "stray-cells", "20 x <table><td>x</td></table>", [] { return StrayCells(20); } },
        { "colspans", "200 rows of colspan=\"+20000\"", [] { return HugeColspans(200); } },
        { "titles", "32,000 nested <title>", [] { return NestedTitles(32000); } },
        { "rules-100", "100 rules q div over 100 x 99 divs", [] { return DescendantRules(100, 100, 99); } },
        { "rules-1000", "1,000 rules q div over 100 x 99 divs", [] { return DescendantRules(1000, 100, 99); } },
        { "font-families", "5,000 font families", [] { return ManyFontFamilies(5000); } },
        { "combining", "1 MB of a + U+0301", [] { return CombiningRun(1024 * 1024); } },
        { "text-50m", "50 MB of text", [] { return Repeat(QStringLiteral("word "), 50 * 1024 * 1024); } },
        { "tables-25", "25 nested tables", [] { return NestedTables(25); } },
        { "tables-3000", "3,000 nested tables", [] { return NestedTables(3000); } },
        { "siblings-1000x8", "1,000 sibling tables 8 deep", [] { return SiblingTables(1000, 8); } },
        { "divs-20000", "20,000 nested divs", [] { return NestedDivs(20000); } },
        { "divs-200000", "200,000 nested divs (1 MB)", [] { return BareDivs(200000); } },
        { "newsletter-1m", "1 MB newsletter", [] { return Newsletter(1024 * 1024); } },
        { "long-word", "1 MB word without a break", [] { return QStringLiteral("x").repeated(1024 * 1024); } },
        { "spans-many", "2,000 cells colspan=500", [] { return QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=\"500\">x</td></tr>").repeated(2000) + QStringLiteral("</table>"); } },
        { "lists-10000", "10,000 nested lists", [] { return NestedLists(10000); } },
        { "img-many-huge", "1,000 imgs 20000 x 20000", [] { return QStringLiteral("<img src=\"a.png\" width=\"20000\" height=\"20000\">").repeated(1000); } },
        { "line-height", "line-height 10000000px, 10,000 lines", [] { return QStringLiteral("<p style=\"line-height:10000000px\">") + QStringLiteral("line<br>").repeated(10000) + QStringLiteral("</p>"); } },
        { "attributes", "a tag of 100,000 attributes", [] { return ManyAttributes(100000); } },
        { "style-rules", "20,000 style rules, 20,000 elements", [] { return ManyStyleRules(20000); } },
        { "script-divs", "40,000 divs inside a script", [] { return MarkupIn(QStringLiteral("script"), QStringLiteral("<div>").repeated(40000)); } },
        { "tags-blanks", "125,000 tags before 250,000 blanks", [] { return TagsBeforeManyBlanks(125000); } },
        { "tags-values", "10,000 tags in one unquoted value", [] { return TagsInUnquotedValues(10000); } },
        { "end-tags", "100,000 spans, 100,000 unmatched </div>", [] { return UnmatchedEndTags(100000); } },
    };
    return cases;
}

// Waits, answering events, until the view has settled the page it was given.
void WaitSettled(const TMailHtmlView& view)
{
    while (!view.IsSettled())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// One case in this process: the view as in the mail window, shown with a blank page, then the body
// written into it.
int RunCase(const TCase& c, const QElapsedTimer& sinceStart)
{
    const QString html = c.Html();
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    view.Clear();
    WaitSettled(view);
    const double startMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
    const long baseline = StatusKb("VmRSS");
    TStallWatch stalls;
    QElapsedTimer t;
    stalls.Start();
    t.start();
    view.WriteHtml(html);
    WaitSettled(view);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld %ld 0 %.1f %.1f %s\n", ms, StatusKb("VmHWM"), baseline, stalls.LongestMs(), startMs,
                view.State() == TMailHtmlView::TPageState::Shown ? "page" : "text");
    return 0;
}

int RunAll()
{
    const int runs = qEnvironmentVariableIsSet("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 3;
    const int limitMs = (qEnvironmentVariableIsSet("LIMIT") ? qEnvironmentVariableIntValue("LIMIT") : 60) * 1000;
    std::printf("WriteHtml until the page (or its text) is shown, in a shown 790 x 420 view; best of %d runs by time, each in a child process\n"
                "stall: longest lateness of a 10 ms timer of the window's thread meanwhile; peak: the window's process; start: the engine's first blank page\n\n",
                runs);
    std::printf("%-16s %-40s %10s %10s %10s %6s %10s %10s %10s\n", "case", "", "bytes", "ms", "stall ms", "shown", "peak MB", "before MB", "start ms");
    for (const TCase& c : Cases()) {
        const qsizetype bytes = c.Html().toUtf8().size();
        QString why;
        const ChildCaseResult best = BestChildCase(runs, [&] {
            return RunChildProgram(QCoreApplication::applicationFilePath(), { QString::fromLatin1(c.Name) }, limitMs, &why);
        });
        if (best.ok && best.extra.size() == 2)
            std::printf("%-16s %-40s %10lld %10.1f %10.1f %6s %10.1f %10.1f %10.1f\n", c.Name, c.What, static_cast<long long>(bytes), best.ms,
                        best.stallMs, best.extra[1].constData(), best.peakKb / 1024.0, best.baselineKb / 1024.0, best.extra[0].toDouble());
        else
            std::printf("%-16s %-40s %10lld %10s\n", c.Name, c.What, static_cast<long long>(bytes), qPrintable(best.ok ? QStringLiteral("no figures") : why));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTemporaryDir session;
    PrepareQuendalBench(session);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2) {
        for (const TCase& c : Cases())
            if (args[1] == QLatin1String(c.Name))
                return RunCase(c, sinceStart);
        std::fprintf(stderr, "unknown case %s\n", qPrintable(args[1]));
        return 1;
    }
    return RunAll();
}
