"""Writes the message set of the receive benchmark into a folder, one file per message (LF line
ends, as the local SMTP server delivers them into a Maildir).

    make_receive_mails.py mix  FOLDER COUNT      COUNT messages, by number: 2 of 5 small, 2 of 5 medium, 1 of 5 large
    make_receive_mails.py large FOLDER MEGABYTES one message with a single attachment of that size
    make_receive_mails.py lt    FOLDER MEGABYTES one message whose plain-text body is that many
                                                 megabytes of "<" (lines of 76), the worst case of
                                                 escaping: each "<" becomes "&amp;lt;" in the inbox file

small:  an HTML body of about 5 KB, no attachment
medium: an HTML body of 2 KB and a 100 KB binary attachment (base64)
large:  an HTML body of 2 KB and a 2 MB binary attachment (base64)
Subjects carry an encoded word and To/Cc name several recipients, so header decoding takes part.
Contents are pseudo-random with a fixed seed: every run sees the same bytes.
"""
import base64
import os
import random
import sys

KB = 1024
MB = 1024 * 1024


def html_body(size, number):
    line = "<p>Line of the benchmark message %d, with a little text to fill it up.</p>\n" % number
    text = "<html><body>\n" + line * (size // len(line)) + "</body></html>\n"
    return text.encode("utf-8")


def base64_lines(data):
    encoded = base64.b64encode(data)
    return b"".join(encoded[i:i + 76] + b"\n" for i in range(0, len(encoded), 76))


def message(number, body_size, attachment_size, rng):
    boundary = b"=-=bench-boundary-%d=-=" % number
    subject = "=?UTF-8?B?%s?= #%d" % (base64.b64encode("Bericht über Größe".encode("utf-8")).decode(), number)
    head = (
        "From: \"Bench Sender\" <sender@tarnwick.test>\n"
        "To: \"First Reader\" <reader1@tarnwick.test>, reader2@tarnwick.test\n"
        "Cc: \"=?ISO-8859-1?Q?J=F6rg_Copy?=\" <copy@tarnwick.test>\n"
        "Subject: %s\n"
        "Date: Sat, 12 Dec 2026 10:00:00 +0000\n"
        "Message-ID: <bench-%d@tarnwick.test>\n"
        "MIME-Version: 1.0\n" % (subject, number)
    ).encode("utf-8")
    body = html_body(body_size, number)
    if attachment_size == 0:
        return (head + b"Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + body)
    data = rng.randbytes(attachment_size)
    return (
        head
        + b"Content-Type: multipart/mixed; boundary=\"" + boundary + b"\"\n\n"
        + b"--" + boundary + b"\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
        + body
        + b"--" + boundary + b"\nContent-Type: application/octet-stream; name=\"data-%d.bin\"\n" % number
        + b"Content-Disposition: attachment; filename=\"data-%d.bin\"\n" % number
        + b"Content-Transfer-Encoding: base64\n\n"
        + base64_lines(data)
        + b"--" + boundary + b"--\n"
    )


def write(folder, number, data):
    with open(os.path.join(folder, "%05d.eml" % number), "wb") as f:
        f.write(data)


def main():
    kind, folder, amount = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261212)
    if kind == "mix":
        for number in range(1, amount + 1):
            slot = number % 5
            if slot in (1, 2):
                write(folder, number, message(number, 5 * KB, 0, rng))
            elif slot in (3, 4):
                write(folder, number, message(number, 2 * KB, 100 * KB, rng))
            else:
                write(folder, number, message(number, 2 * KB, 2 * MB, rng))
    elif kind == "large":
        write(folder, 1, message(1, 2 * KB, amount * MB, rng))
    elif kind == "lt":
        line = b"<" * 76 + b"\n"
        head = (b"From: sender@tarnwick.test\nTo: reader1@tarnwick.test\nSubject: markup\nMIME-Version: 1.0\n"
                b"Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n")
        write(folder, 1, head + line * (amount * MB // len(line)))
    else:
        sys.exit("unknown kind: " + kind)


if __name__ == "__main__":
    main()
