"""The plain-downloader side of the receive benchmark: mpop (a C POP3 client) takes every message of
an account into a Maildir, keep off, no TLS unless asked for. Run with Debian's /usr/bin/python3;
mpop itself must be installed (bench/run_receive.sh installs it when it is missing).

    reference_mpop.py SERVERS_INI ADDRESS FOLDER [tls]

FOLDER gets the Maildir (FOLDER/Maildir/{new,cur,tmp}), mpop's configuration and its UIDL file.
Prints one line: "<ms> <peak KB> <resident KB before the pass> <received> <failed>", the peak being
mpop's own (the largest resident size of the finished child), the resident size before the pass 0.
"""
import os
import resource
import subprocess
import sys
import time

from bench_common import arguments


def main():
    s, address, folder, tls = arguments("reference_mpop.py SERVERS_INI ADDRESS FOLDER [tls]")
    maildir = os.path.join(folder, "Maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    config = os.path.join(folder, "mpoprc")
    lines = [
        "account default",
        "host %s" % s["host"],
        "port %s" % s["pop3_port"],
        "user %s" % address,
        "password %s" % s["password"],
        "auth user",
        "delivery maildir %s" % maildir,
        "keep off",
        "only_new off",
        "received_header off",
        "uidls_file %s" % os.path.join(folder, "mpop-uidls"),
    ]
    if tls:
        lines += ["tls on", "tls_starttls on", "tls_trust_file %s" % s["ca_file"]]
    else:
        lines += ["tls off"]
    # mpop refuses a configuration file holding a password that others may read.
    fd = os.open(config, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(lines) + "\n")

    start = time.perf_counter()
    done = subprocess.run(["mpop", "--quiet", "-C", config], stdin=subprocess.DEVNULL)
    ms = (time.perf_counter() - start) * 1000
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    received = len(os.listdir(os.path.join(maildir, "new"))) + len(os.listdir(os.path.join(maildir, "cur")))
    failed = 0 if done.returncode == 0 else 1
    if failed:
        print("reference_mpop: mpop exited with %d" % done.returncode, file=sys.stderr)
    print("%.1f %d %d %d %d" % (ms, peak, 0, received, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
