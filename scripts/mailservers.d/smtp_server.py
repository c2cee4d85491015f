"""SMTP server for the tests: aiosmtpd on 127.0.0.1, delivering into the Maildirs dovecot serves.

Run with Debian's /usr/bin/python3 (python3-aiosmtpd). Started and stopped by scripts/mailservers;
see that script for the behaviour the tests may rely on.

Usage: smtp_server.py STATE_DIR PASSWORD MAIL_UID MAIL_GID
Binds a free port chosen by the kernel and writes it to STATE_DIR/smtp.port once it accepts connections.
"""
import asyncio
import json
import logging
import os
import re
import signal
import socket
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# The characters dovecot accepts in a user name; a recipient outside them has no mailbox.
MAILBOX_NAME = re.compile(r"^[a-z0-9_-][a-z0-9._@-]*$")
DROP_SENDER = re.compile(r"^drop-after-(\d+)(?:@|$)")
HOLD_SENDER = re.compile(r"^hold-([a-z0-9-]+)(?:@|$)")
HOLD_LIMIT_SECS = 120


def mailbox_name(address):
    """The dovecot user (and mail folder name) of a recipient address, or None if it cannot be one."""
    name = address.lower()
    if not MAILBOX_NAME.match(name) or ".." in name or len(name) > 200:
        return None
    return name


class MaildirDelivery:
    def __init__(self, state_dir, password, uid, gid):
        self.mail_root = os.path.join(state_dir, "mail")
        self.envelopes = os.path.join(state_dir, "envelopes.jsonl")
        self.held = os.path.join(state_dir, "held")
        os.makedirs(self.held, exist_ok=True)
        self.password = password.encode()
        self.uid = uid
        self.gid = gid
        self.counter = 0

    # -- authentication: any mailbox name with the test password, as dovecot does
    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and mailbox_name(auth_data.login.decode("utf-8", "replace")) is not None
              and auth_data.password == self.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    # -- drop mode: a session whose sender is drop-after-N@... is cut at its (N+1)th MAIL command
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        m = DROP_SENDER.match(address.lower())
        if m and getattr(session, "accepted", 0) >= int(m.group(1)):
            server.transport.close()
            return "421 4.3.0 dropped"  # never reaches the client: the connection is already closed
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@", 1)[0].lower()
        if local == "reject":
            return "550 5.1.1 Mailbox unavailable"
        if mailbox_name(address) is None:
            return "553 5.1.3 Bad recipient address syntax"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def hold(self, token):
        """Holds the reply to the first message of a hold-TOKEN sender; True when it is to be accepted."""
        marker = os.path.join(self.held, token)
        if os.path.exists(marker):
            return True
        open(marker, "w").close()
        release = marker + ".release"
        for _ in range(HOLD_LIMIT_SECS * 10):
            if os.path.exists(release):
                with open(release, encoding="utf-8") as f:
                    return f.read().strip() == "accept"
            # A client that goes away meanwhile cancels this wait: the message is never accepted.
            await asyncio.sleep(0.1)
        return False

    async def handle_DATA(self, server, session, envelope):
        m = HOLD_SENDER.match(envelope.mail_from.lower())
        if m and not await self.hold(m.group(1)):
            return "451 4.3.0 held message discarded"
        # Maildir files hold LF line ends; dovecot gives CRLF back on RETR.
        body = envelope.original_content.replace(b"\r\n", b"\n")
        files = [self.deliver(mailbox_name(rcpt), body) for rcpt in envelope.rcpt_tos]
        session.accepted = getattr(session, "accepted", 0) + 1
        self.record(session, envelope, files)
        return "250 OK"

    def maildir(self, mailbox):
        root = os.path.join(self.mail_root, mailbox)
        for sub in ("", "tmp", "new", "cur"):
            path = os.path.join(root, sub)
            try:
                os.mkdir(path, 0o700)
                os.chown(path, self.uid, self.gid)
            except FileExistsError:
                pass
        return root

    def deliver(self, mailbox, body):
        root = self.maildir(mailbox)
        self.counter += 1
        now = time.time()
        name = "%d.M%dP%dQ%d.tarnwick,S=%d" % (
            int(now), int((now % 1) * 1e6), os.getpid(), self.counter, len(body))
        tmp = os.path.join(root, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(body)
        os.chown(tmp, self.uid, self.gid)
        os.chmod(tmp, 0o600)
        final = os.path.join(root, "new", name)
        os.rename(tmp, final)
        return final

    def record(self, session, envelope, files):
        entry = {
            "mail_from": envelope.mail_from,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_user": session.auth_data.login.decode("utf-8", "replace")
            if isinstance(session.auth_data, LoginPassword) else None,
            "tls": session.ssl is not None,
            "size": len(envelope.original_content),
            "files": files,
        }
        with open(self.envelopes, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


def main():
    state_dir, password, uid, gid = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    # stderr goes to STATE_DIR/smtp.log: one line per session step helps when a test fails.
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(levelname)s %(message)s")
    handler = MaildirDelivery(state_dir, password, uid, gid)
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(os.path.join(state_dir, "server.crt"), os.path.join(state_dir, "server.key"))

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return SMTP(handler, hostname="tarnwick.test", tls_context=tls, require_starttls=False,
                    authenticator=handler.authenticate, auth_require_tls=False,
                    enable_SMTPUTF8=True, loop=loop)

    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=int(os.environ.get("TARNWICK_SMTP_PORT", "0")), family=socket.AF_INET))
    port = server.sockets[0].getsockname()[1]
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, loop.stop)
    # Written last and renamed into place: its presence means "ready".
    port_file = os.path.join(state_dir, "smtp.port")
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.close()


if __name__ == "__main__":
    main()
