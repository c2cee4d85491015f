// The browser engine that lays out a mail's page in a process of its own, and what it must be
// told before the application object exists: the URL scheme through which a view serves its page
// from memory, and the engine's start-up switches.
#pragma once
#include <QByteArray>
#include <QString>

// The scheme of the pages a mail view serves ("tarnwick-mail:page/<n>"); no other URL loads.
extern const QByteArray MailPageScheme;

// Registers the scheme and sets the engine's switches: no GPU (a mail page needs none, and a
// virtual display has none), and no sandbox of its renderers where the program runs as the
// super-user (the engine refuses to start one there). Call it before the application object, in
// every program that shows a mail view.
void PrepareMailPageEngine();
