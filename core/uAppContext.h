// The mail processor's settings and their file "Pelvor.ini" beside the running program.
#pragma once
#include <QString>
#include <QStringList>

enum class TEmailType : quint8 { Standard = 0, NoReply = 1 };

class TPelvorOpt {
public:
    // Reads every key of "Pelvor.ini" (missing keys give their defaults), unscrambles the
    // password, fills in and creates the default folders and applies the log-limit defaults.
    // A password that does not unscramble reads as empty and is reported in Warnings(). Raises
    // EInOutError when a folder cannot be created, after every key and default is in place.
    void ReadSettings();
    // Writes every key from the current values, the password scrambled.
    void SaveSettings();
    // What the last ReadSettings could not take as stored (a password that does not unscramble),
    // one readable line each; empty when everything was read.
    const QStringList& Warnings() const { return FWarnings; }

    static QString Encrypt(const QString& AString);
    static QString Decrypt(const QString& AString);

    // The settings file of this process: the executable's folder + "Pelvor.ini". Tests may
    // point it elsewhere with SetSettingsFolder (a folder ending with "/").
    static QString SettingsFolder();
    static QString SettingsFileName();
    static void SetSettingsFolder(const QString& folder);

    int DispatchMode() const { return FDispatchMode; }
    void SetDispatchMode(int v) { FDispatchMode = v; }
    int IdleSecs() const { return FIdleSecs; }
    void SetIdleSecs(int v) { FIdleSecs = v; }
    const QString& SMTPHost() const { return FSMTPHost; }
    void SetSMTPHost(const QString& v) { FSMTPHost = v; }
    int SMTPPort() const { return FSMTPPort; }
    void SetSMTPPort(int v) { FSMTPPort = v; }
    const QString& POP3Host() const { return FPOP3Host; }
    void SetPOP3Host(const QString& v) { FPOP3Host = v; }
    int POP3Port() const { return FPOP3Port; }
    void SetPOP3Port(int v) { FPOP3Port = v; }
    const QString& InboxDir() const { return FInboxDir; }
    void SetInboxDir(const QString& v) { FInboxDir = v; }
    const QString& AccountName() const { return FAccountName; }
    void SetAccountName(const QString& v) { FAccountName = v; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& v) { FPassword = v; }
    const QString& EMailAddr() const { return FEMailAddr; }
    void SetEMailAddr(const QString& v) { FEMailAddr = v; }
    const QString& OutboxDir() const { return FOutboxDir; }
    void SetOutboxDir(const QString& v) { FOutboxDir = v; }
    const QString& DraftsDir() const { return FDraftsDir; }
    void SetDraftsDir(const QString& v) { FDraftsDir = v; }
    const QString& AttFilesDir() const { return FAttFilesDir; }
    void SetAttFilesDir(const QString& v) { FAttFilesDir = v; }
    const QString& ReceiverName() const { return FReceiverName; }
    void SetReceiverName(const QString& v) { FReceiverName = v; }
    const QString& ReceiverAddr() const { return FReceiverAddr; }
    void SetReceiverAddr(const QString& v) { FReceiverAddr = v; }
    const QString& SentFilesDir() const { return FSentFilesDir; }
    void SetSentFilesDir(const QString& v) { FSentFilesDir = v; }
    const QString& InboxErrorDir() const { return FInboxErrorDir; }
    void SetInboxErrorDir(const QString& v) { FInboxErrorDir = v; }
    const QString& LogFilePath() const { return FLogFilePath; }
    void SetLogFilePath(const QString& v) { FLogFilePath = v; }
    int LogFileMaxSizeKB() const { return FLogFileMaxSizeKB; }
    void SetLogFileMaxSizeKB(int v) { FLogFileMaxSizeKB = v; }
    int LogFileMaxCount() const { return FLogFileMaxCount; }
    void SetLogFileMaxCount(int v) { FLogFileMaxCount = v; }
    TEmailType EMailType() const { return FEMailType; }
    void SetEMailType(TEmailType v) { FEMailType = v; }
    bool SMTPSSL() const { return FSMTPSSL; }
    void SetSMTPSSL(bool v) { FSMTPSSL = v; }
    bool POP3SSL() const { return FPOP3SSL; }
    void SetPOP3SSL(bool v) { FPOP3SSL = v; }

private:
    void SetDefaultDirs();

    int FDispatchMode = 0;
    int FIdleSecs = 0;
    int FSMTPPort = 0;
    QString FSMTPHost;
    int FPOP3Port = 0;
    QString FPOP3Host;
    QString FInboxDir;
    QString FAccountName;
    QString FPassword;
    QString FEMailAddr;
    QString FOutboxDir;
    QString FDraftsDir;
    QString FAttFilesDir;
    QString FReceiverName;
    QString FReceiverAddr;
    QString FSentFilesDir;
    QString FInboxErrorDir;
    QString FLogFilePath;
    int FLogFileMaxSizeKB = 0;
    int FLogFileMaxCount = 0;
    TEmailType FEMailType = TEmailType::Standard;
    bool FSMTPSSL = false;
    bool FPOP3SSL = false;
    QStringList FWarnings;
};

// True when the folder exists and a listing of it finds at least one entry.
bool FolderExists(const QString& path);
