// Shows Quendal's windows for a look at them, over a temporary program folder with 20 mails in
// the In Box and 3 in the Out Box and two contacts. The state to show is the argument:
//   tarnwick_quendal_look [tree|age|popup-outbox|popup-inbox|help|delete|picker|add|view-tables|view-ordinary|view-long]
// view-tables opens the mail viewer on a mail of 25 nested tables, view-ordinary on an ordinary
// HTML mail (a newsletter's tables two deep, a list, bold text, links, an image it refuses),
// view-long on a mail too tall for its formats with 200,000 lines of text (some 7 MB).
// The window stays until the program is ended.
#include "client/QuenGlb.h"
#include "client/QuenPvar.h"
#include "HostileHtml.h"
#include "client/fEditLinkInfo.h"
#include "client/fLinkMan.h"
#include "client/fNewEmail.h"
#include "client/fQuendalMain.h"
#include "client/uLinkManFile.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "LookSession.h"
#include "platform/uDateFormat.h"
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <utime.h>

namespace {

// An ordinary HTML mail: a newsletter's layout table two deep, a list, bold text, links, an image.
const char OrdinaryBody[] =
    "<html><head><style>h2{color:#0b4f8a;font-size:18px}a{color:#0b4f8a}</style></head><body bgcolor=\"#f2f2f2\">"
    "<table width=\"100%\" cellpadding=\"8\" bgcolor=\"#ffffff\"><tr><td><h2>Tarnwick weekly</h2>"
    "<table cellpadding=\"4\" border=\"1\"><tr><td><img src=\"https://news.example.com/logo.png\" width=\"120\" height=\"60\"></td>"
    "<td>The <b>new release</b> is out. Read <a href=\"https://news.example.com/release\">the notes</a>.</td></tr>"
    "<tr><td>Events</td><td><ul><li>Monday: <i>planning</i></li><li>Wednesday: review</li><li>Friday: release</li></ul></td></tr></table>"
    "<p>Regards,<br>the <b>Tarnwick</b> team</p></td></tr></table></body></html>";

// Writes one mail from from to a fixed address, with body or, when body is empty, "Mail number
// k.", into a file named after when to the second. The file's access and modification times are
// then set to when, so they match its name and not the moment it was saved. Two calls with the
// same second give one file name, and the later call replaces the earlier mail.
void WriteMail(const QString& folder, int k, const QString& from, const QString& subject, const QDateTime& when,
               const QString& body = QString())
{
    TEMXmlParser mail;
    mail.SetFrom(from);
    mail.SetSubject(subject);
    mail.SetToItem(0, QStringLiteral("pelvor@tarnwick.test"));
    mail.Body() << (body.isEmpty() ? QStringLiteral("<p>Mail number %1.</p>").arg(k) : body);
    // For example, 1 January 2026 at 12:00:00 gives "20260101120000.xml"; the viewer path further
    // down rebuilds the name with this same format.
    const QString path = folder + when.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".xml");
    mail.SaveToFile(path);
    // Both times are zeroed first and then set to the same value; the return value of utime is not
    // checked.
    utimbuf times{};
    times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
    ::utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

// Builds the post-office folders, fills the In Box, the Out Box and the contact list, and shows
// the main window. Once the event loop runs, it applies the state named by the first argument, and
// it can optionally save a screenshot and quit.
int main(int argc, char** argv)
{
    TLookSession session(argc, argv);
    QApplication& app = session.App();
    // With no argument the state is "tree"; a name matching no branch below only shows the window.
    const QString state = app.arguments().value(1, QStringLiteral("tree"));
    const QString exe = session.ProgramFolder();
    ProjectVar = new tProjectVar;
    ProjectVar->ExePath = exe;
    const QString post = exe + QStringLiteral("Pelvor/PostOfc/");
    ProjectVar->InBoxDataDirectory = post + QStringLiteral("Inbox/");
    ProjectVar->OutBoxDataDirectory = post + QStringLiteral("Outbox/");
    ProjectVar->SentItemsDataDirectory = post + QStringLiteral("SentFiles/");
    ProjectVar->InboxErrorDataDirectory = post + QStringLiteral("InboxError/");
    ProjectVar->DraftsDataDirectory = post + QStringLiteral("Drafts/");
    // mkpath makes any missing parent folders, so all five folders exist before any mail is
    // written.
    for (const QString* dir : {&ProjectVar->InBoxDataDirectory, &ProjectVar->OutBoxDataDirectory,
                               &ProjectVar->SentItemsDataDirectory, &ProjectVar->InboxErrorDataDirectory,
                               &ProjectVar->DraftsDataDirectory})
        QDir().mkpath(*dir);
    SetShortDateFormat(QStringLiteral("yyyy.mm.dd"));
    // Set before any form is made, so the windows read and store their layout under the look's own
    // key.
    FormInfoKey = QStringLiteral("Software\\Olvane\\QuendalLook\\FormInfo");

    // The four senders and subjects are used in turn as k % 4, so sender and subject always come
    // in the same pairs.
    const QStringList senders = {QStringLiteral("Anna Berg <anna@tarnwick.test>"), QStringLiteral("bo@tarnwick.test"),
                                 QStringLiteral("Пётр Иванов <petr@tarnwick.test>"),
                                 QStringLiteral("Very Long Sender Name Of Some Company Department <noreply@tarnwick.test>")};
    const QStringList subjects = {QStringLiteral("Meeting on Friday"), QStringLiteral("Invoice 2026-0042"),
                                  QStringLiteral("Привет из Москвы"),
                                  QStringLiteral("A subject long enough to be cut by its column and then some more words")};
    const QDateTime now = QDateTime::currentDateTime();
    // Two mails per day go back ten days: k / 2 days and k hours plus 7 seconds earlier. For
    // example, k = 5 is 2 days, 5 hours and 7 seconds before now. No two share a second, so no
    // file replaces another.
    for (int k = 0; k < 20; ++k)
        WriteMail(ProjectVar->InBoxDataDirectory, k, senders[k % 4], subjects[k % 4],
                  now.addDays(-(k / 2)).addSecs(-k * 3600 - 7));
    // Three Out Box mails, 10 minutes apart, the newest at now.
    for (int k = 0; k < 3; ++k)
        WriteMail(ProjectVar->OutBoxDataDirectory, k, QStringLiteral("pelvor@tarnwick.test"),
                  QStringLiteral("Outgoing %1").arg(k), now.addSecs(-k * 600));
    // Each call adds one contact to the list in the program folder; "Bo" has an empty last name.
    AppendLinkMan(LinkManFileName(exe), QStringLiteral("Anna"), QStringLiteral("Berg"), QStringLiteral("anna@tarnwick.test"));
    AppendLinkMan(LinkManFileName(exe), QStringLiteral("Petr"), QStringLiteral("Ivanov"), QStringLiteral("petr@tarnwick.test"));
    AppendLinkMan(LinkManFileName(exe), QStringLiteral("Bo"), QString(), QStringLiteral("bo@tarnwick.test"));

    TQuendalForm form;
    form.setWindowTitle(QStringLiteral("Quendal"));
    form.move(20, 20);
    form.show();
    form.activateWindow();
    // Called by hand after show so the tree and grid are filled before the timer below picks a
    // node.
    form.FormActivate();
    // Expanding every node makes the age children under each folder visible for the "age" state.
    form.QuenTreeView->expandAll();
    // folder is the top-level index (0 is the In Box, 1 the Out Box); a negative age selects the
    // folder node itself, otherwise its child at index age.
    const auto choose = [&form](int folder, int age) {
        QTreeWidgetItem* node = form.QuenTreeView->topLevelItem(folder);
        form.QuenTreeView->setCurrentItem(age < 0 ? node : node->child(age));
    };
    // Runs once, 300 ms after start, so the window is shown before the chosen state is applied.
    QTimer::singleShot(300, &form, [&] {
        if (state == QLatin1String("tree")) {
            choose(0, -1);
        } else if (state == QLatin1String("age")) {
            choose(0, 2);
        } else if (state == QLatin1String("popup-outbox") || state == QLatin1String("popup-inbox")) {
            // The menu pops up at the centre of the folder's row, mapped from viewport to screen
            // coordinates.
            const int folder = state == QLatin1String("popup-outbox") ? 1 : 0;
            choose(folder, -1);
            const QRect at = form.QuenTreeView->visualItemRect(form.QuenTreeView->topLevelItem(folder));
            form.QuenPopupMenu->popup(form.QuenTreeView->viewport()->mapToGlobal(at.center()));
        } else if (state == QLatin1String("help")) {
            choose(0, -1);
            form.MainToolBarClick();
        } else if (state == QLatin1String("delete")) {
            choose(0, -1);
            form.DeleteFilesActionExecute();
        } else if (state == QLatin1String("picker")) {
            // The picker is made on the stack and exec blocks inside this timer until it is
            // closed; rows 0 and 1 are double-clicked first, so the first two contacts are already
            // chosen.
            TlinkManForm picker(&form);
            picker.addr = LinkManFileName(exe);
            picker.LoadContacts();
            for (int row : {0, 1}) {
                picker.LV1->setCurrentItem(picker.LV1->topLevelItem(row));
                picker.LV1DblClick();
            }
            picker.exec();
        } else if (state == QLatin1String("add")) {
            choose(0, -1);
            form.AddtoLinkMan1Click();
        } else if (state.startsWith(QLatin1String("view-"))) {
            // view-tables, view-long, view-office, view-digest, view-link, view-combining,
            // view-markup-from; any other view-... shows the ordinary weekly; "-reply" at the end
            // clicks Reply once it is shown, "-send" Reply and then Send.
            const bool send = state.endsWith(QLatin1String("-send"));
            // "-send" implies a reply. The suffix is cut off by its length, 5 or 6 characters, so
            // "view-tables-send" gives kind "view-tables".
            const bool reply = send || state.endsWith(QLatin1String("-reply"));
            const QString kind = send ? state.chopped(5) : reply ? state.chopped(6) : state;
            // These defaults, the first sender and the weekly, stay for any kind not matched
            // below.
            QString sender = senders[0];
            QString body = QString::fromUtf8(OrdinaryBody);
            QString subject = QStringLiteral("Tarnwick weekly");
            if (kind == QLatin1String("view-tables")) {
                body = hostilehtml::NestedTables(25);
                subject = QStringLiteral("25 nested tables");
            } else if (kind == QLatin1String("view-long")) {
                // 200,000 copies of a 65-character line give 13,000,000 characters of preformatted
                // text after a 20000 px paragraph.
                body = QStringLiteral("<p style=\"font-size:20000px\">Tall</p><pre>")
                       + QStringLiteral("A line of a very long mail, as a log or a listing would have it.\n").repeated(200000)
                       + QStringLiteral("</pre><p>The end.</p>");
                subject = QStringLiteral("A long mail");
            } else if (kind == QLatin1String("view-office")) {
                body = hostilehtml::OfficeReply();
                subject = QStringLiteral("RE: Q3 travel");
            } else if (kind == QLatin1String("view-digest")) {
                body = hostilehtml::Digest(40);
                subject = QStringLiteral("Weekly digest");
            } else if (kind == QLatin1String("view-link")) {
                // arg fills both %1 markers, the href and the link text, with "Xy7" repeated 50
                // times, a 150-character token.
                body = QStringLiteral("<p>Hello,</p><p>to choose a new password, open this link:</p><p><a href=\"https://accounts.example.com/reset?t=%1\">"
                                      "https://accounts.example.com/reset?t=%1</a></p><p dir=\"rtl\">مرحبا بك</p>"
                                      "<p><img src=\"https://example.com/logo.png\" alt=\"Company logo\" width=\"200\" height=\"60\"></p>")
                           .arg(QStringLiteral("Xy7").repeated(50));
                subject = QStringLiteral("Password reset");
            } else if (kind == QLatin1String("view-markup-from")) {
                // A quoted local part of markup, as a receiver keeps it.
                sender = QStringLiteral("\"") + QStringLiteral("<table><tr><td>").repeated(25) + QStringLiteral("<img src=/dev/zero>\"@x.example");
                subject = QStringLiteral("Markup in the sender");
            } else if (kind == QLatin1String("view-combining")) {
                // CombiningRun is given 1024 * 1024 = 1,048,576 and placed between two plain
                // paragraphs.
                body = QStringLiteral("<p>Before</p>") + hostilehtml::CombiningRun(1024 * 1024) + QStringLiteral("<p>After</p>");
                subject = QStringLiteral("1 MB of combining marks");
            }
            // LOOK_BODY=file: the mail's body is that file's text.
            if (QFile bodyFile(qEnvironmentVariable("LOOK_BODY")); !bodyFile.fileName().isEmpty() && bodyFile.open(QIODevice::ReadOnly))
                body = QString::fromUtf8(bodyFile.readAll());
            // One minute ahead of now, so the file name differs from every In Box mail written
            // earlier, which are all at least 7 seconds before now.
            const QDateTime when = now.addSecs(60);
            WriteMail(ProjectVar->InBoxDataDirectory, 0, sender, subject, when, body);
            // The settings folder is set to the program folder before the viewer is made.
            TPelvorOpt::SetSettingsFolder(exe);
            // The viewer is owned by the form and deletes itself when closed.
            auto* viewer = new TfrmNewEmail(&form);
            viewer->setAttribute(Qt::WA_DeleteOnClose);
            viewer->FEmailType = TfrmNewEmail::etView;
            viewer->FXmlFullFileName = ProjectVar->InBoxDataDirectory + when.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".xml");
            viewer->move(60, 40);
            viewer->show();
            // LOOK_HOVER=x,y: the pointer rests there (screen coordinates) once the mail is shown.
            if (const QStringList at = qEnvironmentVariable("LOOK_HOVER").split(QLatin1Char(',')); at.size() == 2)
                QTimer::singleShot(3000, viewer, [at] { QCursor::setPos(at[0].toInt(), at[1].toInt()); });
            // Reply fires 3 s after the viewer is shown, and Send 1 s after Reply. Both timers are
            // bound to the viewer, so they are dropped if it has been closed.
            if (reply)
                QTimer::singleShot(3000, viewer, [viewer, send] {
                    viewer->ReplyBtnClick();
                    if (send)
                        QTimer::singleShot(1000, viewer, [viewer] { viewer->tbSendClick(); });
                });
        }
    });
    // LOOK_SHOT=file.png: the screen is saved there after LOOK_DELAY ms (default 8000), and the look ends.
    const QString shot = qEnvironmentVariable("LOOK_SHOT");
    // A positive LOOK_DELAY replaces the 8000 ms default. grabWindow(0) takes the whole primary
    // screen, not only Quendal's windows.
    if (!shot.isEmpty())
        QTimer::singleShot(qEnvironmentVariableIntValue("LOOK_DELAY") > 0 ? qEnvironmentVariableIntValue("LOOK_DELAY") : 8000, &app, [&app, shot] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            app.quit();
        });
    // Runs until quit, which only the LOOK_SHOT timer calls; otherwise the program must be ended.
    return app.exec();
}
