"""The server's limit for the send benchmark: smtplib sending the same mails, built in advance, over
one connection. Run with Debian's /usr/bin/python3.

    reference_send_ready.py SERVERS_INI FROM FOLDER [tls]

Every mail file in FOLDER/Outbox/ is read and made into its MIME message first (as reference_send.py
makes it), untimed; then the timed part connects, logs in, sends them all and quits. Nothing is
moved. Prints one line: "<ms> <peak KB> <resident KB before the pass> <sent> <failed>", the resident
size taken once the messages are built.
"""
import email.policy
import os
import sys

from bench_common import arguments, handle_until_failure, timed_pass
from reference_send import build_message, open_session


def main():
    s, sender, folder, tls = arguments("reference_send_ready.py SERVERS_INI FROM FOLDER [tls]")
    outbox = os.path.join(folder, "Outbox")
    paths = [e.path for e in os.scandir(outbox) if e.is_file() and e.name.lower().endswith(".xml")]
    # Built in advance, and flattened once, so that the timed part only sends.
    ready = []
    for path in paths:
        mail, recipients = build_message(path, sender)
        ready.append((mail.as_bytes(policy=email.policy.SMTP), recipients))

    def run():
        smtp = open_session(s, sender, tls)
        try:
            # Handled by number, so that a failure names the mail and not its bytes.
            return handle_until_failure(range(len(ready)), lambda i: smtp.sendmail(sender, ready[i][1], ready[i][0]),
                                        "reference_send_ready")
        finally:
            smtp.quit()

    return timed_pass(run)


if __name__ == "__main__":
    sys.exit(main())
