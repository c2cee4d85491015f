#!/usr/bin/python3
"""Writes a first Pelvor.ini into a program folder, pointing at the local demo mail servers."""
import configparser
import os
import sys


def scramble(password: str) -> str:
    # The settings file keeps the password in this keyless scrambled form: each UTF-16 code unit
    # plus one at odd positions, minus one at even ones, as decimal numbers each followed by ".".
    units = password.encode("utf-16-le")
    codes = [int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2)]
    return "".join(f"{c + 1 if i % 2 == 1 else c - 1}." for i, c in enumerate(codes, start=1))


def main() -> None:
    servers = configparser.ConfigParser()
    servers.read(sys.argv[1])
    s = servers["General"] if servers.has_section("General") else servers[servers.sections()[0]]
    prog = sys.argv[2].rstrip("/") + "/"
    post = prog + "Pelvor/PostOfc/"
    lines = [
        "[DispatchMode]", "DispatchMode=2", "EMailType=0",
        "[Connection]", "IdleSecs=10", f"SMTPPort={s['smtp_port']}", f"SMTPHost={s['host']}",
        f"POP3Port={s['pop3_port']}", f"POP3Host={s['host']}",
        "[Inbox]", f"InboxDir={post}Inbox/", f"AccountName={s['user']}",
        f"Password={scramble(s['password'])}", f"EMailAddr={s['user']}", "SMTPSSL=0", "POP3SSL=0",
        "[Outbox]", f"OutBoxDir={post}Outbox/", "ReceiverName=", "ReceiverAddr=",
        "[SentFiles]", f"SentFilesDir={post}SentFiles/",
        "[InboxError]", f"InboxErrorDir={post}InboxError/",
        "[Drafts]", f"DraftsDir={post}Drafts/",
        "[AttFiles]", f"AttFilesDir={post}AttFiles/",
        "[OperationLog]", f"LogFilePath={prog}Logs/", "LogFileMaxSizeKB=30", "LogFileMaxCount=50",
    ]
    path = prog + "Pelvor.ini"
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
