// Window messages between the suite's programs, in place of the desktop's window messages.
//
// A program's top-level window that other programs post to registers a TMessageWindow under its
// window class and caption. It then listens on a local socket in the Linux abstract namespace whose
// name is made from the user id, the class and the caption, and on a socket file in
// "<runtime>/bcast/" for broadcasts. Posting connects, writes the message and does not wait for it
// to be handled; nobody listening means nobody receives it. Messages arrive on the receiving
// window's thread as the MessageReceived signal, in the order they were posted by one sender.
#pragma once
#include <QObject>
#include <QString>
#include <memory>

namespace platform {

constexpr quint32 WM_USER = 0x0400;

// The per-user runtime folder: $XDG_RUNTIME_DIR/tarnwick when that variable names a folder of
// this user other than /tmp/tarnwick-<uid>, else /tmp/tarnwick-<uid> itself; created with owner-only rights when missing. Raises
// EInOutError when it cannot be made or belongs to someone else.
QString RuntimeDir();

// Points XDG_RUNTIME_DIR at /tmp/tarnwick-<uid> (made private when missing) when the variable
// names no folder of this user, so that Qt finds a runtime folder instead of warning that none is
// set. Called at the start of a program, before the application object is made.
void SetRuntimeDirVariable();

// The id of a registered message name, from 0xC000 up; the same name gives the same id in every
// process of the user (names compare without regard to letter case, as the desktop does).
// Raises Exception for an empty name or when no id is left, EInOutError when the table file in
// the runtime folder cannot be used.
quint32 RegisterWindowMessage(const QString& name);

// True when a window of this class and caption is listening.
bool FindWindow(const QString& className, const QString& caption);

// Posts a message to the window of this class and caption without waiting. False when no such
// window is listening (the message then reaches nobody).
bool PostMessage(const QString& className, const QString& caption, quint32 msg, quintptr wParam = 0, qintptr lParam = 0);

// Posts a message to every listening window of the user. With excludeSelf, windows of the calling
// process are left out. Broadcast sockets whose owner has gone are removed.
void BroadcastSystemMessage(quint32 msg, quintptr wParam = 0, qintptr lParam = 0, bool excludeSelf = true);

class TMessageWindow : public QObject {
    Q_OBJECT
public:
    TMessageWindow(const QString& className, const QString& caption, QObject* parent = nullptr);
    ~TMessageWindow() override;

    // Starts listening under the class and caption and for broadcasts. False when another live
    // window already holds this class and caption (this one then receives broadcasts only).
    bool Listen();
    bool IsListening() const;
    const QString& ClassName() const;
    const QString& Caption() const;

Q_SIGNALS:
    void MessageReceived(quint32 msg, quintptr wParam, qintptr lParam);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A named lock shared by the user's processes, in place of a named mutex. The lock is a file in
// the runtime folder held with flock, so the kernel releases it when the holding process ends.
class TNamedMutex {
public:
    explicit TNamedMutex(const QString& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // Opens (and creates) the lock file without taking the lock; done by the first TryAcquire
    // when not called before. Raises EInOutError when the lock file cannot be opened.
    void Open();
    // Takes the lock without waiting; false when another holder has it. Atomic: of two processes
    // racing, exactly one succeeds. Raises EInOutError when the lock file cannot be opened.
    bool TryAcquire();
    // Waits until the lock is taken (or timeoutMs passes, -1 = no limit); false on time-out.
    bool Acquire(int timeoutMs = -1);
    void Release();
    bool IsHeld() const { return FFd >= 0 && FHeld; }

private:
    QString FName;
    int FFd = -1;
    bool FHeld = false;
};

} // namespace platform
