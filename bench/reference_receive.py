"""The reference for the receive benchmark: the same work as one receiver pass, written plainly with
poplib and the email package. Run with Debian's /usr/bin/python3.

    reference_receive.py SERVERS_INI ADDRESS FOLDER [tls]

Log in, STAT, then for each message from the highest number down: RETR, parse, write the
attachments into FOLDER/AttFiles/ and the inbox file (from, to, cc, subject, HTML body, the
attachment paths) into FOLDER/Inbox/, DELE; QUIT. Files are written the way the receiver writes
them: a temporary name in the target folder, flushed to disk, renamed into place, never over an
existing file. Prints one line: "<ms> <peak KB> <resident KB before the pass> <received> <failed>".
"""
import email
import email.policy
import html
import mimetypes
import os
import poplib
import re
import ssl
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from bench_common import arguments, handle_until_failure, timed_pass


def save_atomically(path, data):
    folder = os.path.dirname(path)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fdatasync(f.fileno())
        os.rename(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def safe_name(name, mime_type):
    name = re.split(r"[/\\]", name or "")[-1]
    name = re.sub(r"[\x00-\x1f\x7f]", "_", name).strip()
    if name in (".", ".."):
        name = ""
    if not name:
        suffix = mimetypes.guess_extension(mime_type) or ""
        name = "attachment" + suffix
    return name


def free_attachment_path(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return path
    base, suffix = os.path.splitext(name)
    n = 1
    while True:
        path = os.path.join(folder, "%s (%d)%s" % (base, n, suffix))
        if not os.path.exists(path):
            return path
        n += 1


def free_inbox_path(folder, after):
    """The first free name from now, or from the second after the stamp `after` (the last one this
    pass took); returns the path and its stamp."""
    stamp = max(int(time.time()), after + 1)
    while True:
        path = os.path.join(folder, time.strftime("%Y%m%d%H%M%S", time.localtime(stamp)) + ".xml")
        if not os.path.exists(path):
            return path, stamp
        stamp += 1


FORBIDDEN = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]")


def addresses(header):
    if header is None:
        return ""
    out = []
    for address in header.addresses:
        out.append("%s <%s>" % (address.display_name, address.addr_spec) if address.display_name else address.addr_spec)
    return ", ".join(out)


def is_attachment(part):
    if part.get_filename() is not None or part.get_content_disposition() == "attachment":
        return True
    return part.get_content_type() not in ("text/html", "text/plain")


def save_message(raw, inbox, attachment_folder, last_stamp):
    """Writes the attachments and the inbox file of one message; returns the inbox file's stamp."""
    message = email.message_from_bytes(raw, policy=email.policy.default)
    html_parts, plain_parts, attachment_paths = [], [], []
    for part in message.walk():
        if part.is_multipart() and part.get_content_type() != "message/rfc822":
            continue
        if part.get_content_type() == "message/rfc822" or is_attachment(part):
            name = safe_name(part.get_filename(), part.get_content_type())
            path = free_attachment_path(attachment_folder, name)
            payload = part.get_payload(decode=True)
            if payload is None:
                payload = part.get_payload(0).as_bytes()
            save_atomically(path, payload)
            attachment_paths.append(path)
        elif part.get_content_type() == "text/html":
            html_parts.append(part.get_content())
        else:
            plain_parts.append(part.get_content())
    if html_parts:
        body = "".join(reversed(html_parts))
    else:
        body = "<br>\r\n".join(html.escape(p).replace("\r\n", "\n").replace("\n", "<br>\r\n") for p in plain_parts)

    sender = message["from"]
    root = ET.Element("mail")
    ET.SubElement(root, "version").text = "1.0"
    ET.SubElement(root, "mailtype")
    node = ET.SubElement(root, "message")
    values = [
        ("from", sender.addresses[0].addr_spec if sender is not None and sender.addresses else ""),
        ("to", addresses(message["to"])),
        ("cc", addresses(message["cc"])),
        ("subject", str(message["subject"] or "")),
        ("body", body),
    ]
    for tag, text in values:
        ET.SubElement(node, tag).text = FORBIDDEN.sub("\ufffd", text) or None
    for path in attachment_paths:
        ET.SubElement(ET.SubElement(node, "attachment"), "filename").text = FORBIDDEN.sub("\ufffd", path)
    path, stamp = free_inbox_path(inbox, last_stamp)
    save_atomically(path, ET.tostring(root, encoding="utf-8", xml_declaration=False, short_empty_elements=False))
    return stamp


def main():
    s, address, folder, tls = arguments("reference_receive.py SERVERS_INI ADDRESS FOLDER [tls]")
    inbox = os.path.join(folder, "Inbox")
    attachment_folder = os.path.join(folder, "AttFiles")
    os.makedirs(inbox, exist_ok=True)
    os.makedirs(attachment_folder, exist_ok=True)

    last_stamp = [0]

    def receive(pop, number):
        _, lines, _ = pop.retr(number)
        last_stamp[0] = save_message(b"\r\n".join(lines) + b"\r\n", inbox, attachment_folder, last_stamp[0])
        pop.dele(number)

    def run():
        pop = poplib.POP3(s["host"], int(s["pop3_port"]), timeout=10)
        try:
            if tls:
                pop.stls(ssl.create_default_context(cafile=s["ca_file"]))
            pop.user(address)
            pop.pass_(s["password"])
            count, _ = pop.stat()
            # A failed message stays on the server and ends the pass, as in the receiver.
            return handle_until_failure(range(count, 0, -1), lambda number: receive(pop, number), "reference_receive")
        finally:
            pop.quit()

    return timed_pass(run)


if __name__ == "__main__":
    sys.exit(main())
