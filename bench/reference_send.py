"""The reference for the send benchmark: the same work as one sender pass, written plainly with
smtplib and the email package over one connection. Run with Debian's /usr/bin/python3.

    reference_send.py SERVERS_INI FROM FOLDER [tls]

For each mail file in FOLDER/Outbox/ (in the order the file system lists them): read it, build the
MIME message (HTML body, the attachments decoded from their Base64 data), send it, move the file to
FOLDER/SentFiles/ (never over an existing file). Prints one line:
"<ms> <peak KB> <resident KB before the pass> <sent> <failed>".
"""
import base64
import os
import smtplib
import ssl
import sys
import xml.etree.ElementTree as ET
from email.message import EmailMessage
from email.utils import formataddr

from bench_common import arguments, handle_until_failure, timed_pass


def build_message(path, sender):
    message = ET.parse(path).getroot().find("message")
    texts = lambda tag: [e.text or "" for e in message.findall(tag) if (e.text or "").strip()]
    to, cc, bcc = texts("to"), texts("cc"), texts("bcc")
    mail = EmailMessage()
    mail["From"] = formataddr(("Pelvor Bench", sender))
    if to:
        mail["To"] = ", ".join(to)
    if cc:
        mail["Cc"] = ", ".join(cc)
    mail["Subject"] = message.findtext("subject", "")
    mail.set_content(message.findtext("body", ""), subtype="html")
    for attachment in message.findall("attachment"):
        name = os.path.basename(attachment.findtext("filename", "").replace("\\", "/")) or "attachment"
        data = base64.b64decode(attachment.findtext("filedata", ""))
        mail.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    return mail, to + cc + bcc


def open_session(s, sender, tls):
    """An SMTP connection to the test server, greeting as "Send", with STARTTLS when asked, logged in."""
    smtp = smtplib.SMTP(s["host"], int(s["smtp_port"]), local_hostname="Send", timeout=10)
    if tls:
        smtp.starttls(context=ssl.create_default_context(cafile=s["ca_file"]))
        smtp.ehlo("Send")
    smtp.login(sender, s["password"])
    return smtp


def move_to(folder, path):
    name = os.path.basename(path)
    target = os.path.join(folder, name)
    n = 1
    while os.path.exists(target):
        base, extension = os.path.splitext(name)
        target = os.path.join(folder, "%s_%d%s" % (base, n, extension))
        n += 1
    os.rename(path, target)


def main():
    s, sender, folder, tls = arguments("reference_send.py SERVERS_INI FROM FOLDER [tls]")
    outbox = os.path.join(folder, "Outbox")
    sent_files = os.path.join(folder, "SentFiles")
    os.makedirs(sent_files, exist_ok=True)

    def send(smtp, path):
        mail, recipients = build_message(path, sender)
        smtp.send_message(mail, sender, recipients)
        move_to(sent_files, path)

    def run():
        smtp = open_session(s, sender, tls)
        try:
            paths = [e.path for e in os.scandir(outbox) if e.is_file() and e.name.lower().endswith(".xml")]
            # The sender, too, ends its pass at a failed mail.
            return handle_until_failure(paths, lambda path: send(smtp, path), "reference_send")
        finally:
            smtp.quit()

    return timed_pass(run)


if __name__ == "__main__":
    sys.exit(main())
