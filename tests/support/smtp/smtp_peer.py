#!/usr/bin/env python3
"""A local SMTP server for the sending tests: stores every message it accepts
as <n>.eml and a decoded summary <n>.txt (read with Python's email package,
a reader independent of the sender), optionally with STARTTLS, implicit TLS
and AUTH, and can drop the connection at a given message once, or relay only
after a POP login (pop3_peer.py) has granted it."""
import argparse
import asyncio
import os
import socket
import ssl
import sys
import time
from email import policy
from email.parser import BytesParser

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Store:
    def __init__(self, folder, drop_at, pop_grant=None):
        self.folder = folder
        self.pop_grant = pop_grant
        self.count = 0
        self.data_seen = 0
        self.drop_at = drop_at

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.pop_grant and not os.path.exists(self.pop_grant):
            return "550 relaying denied: read your mail (POP) first"
        if "reject" in address:
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.data_seen += 1
        if self.drop_at and self.data_seen == self.drop_at:
            # Cut the connection without answering: the message is not kept.
            server.transport.abort()
            return "421 closing"
        self.count += 1
        n = self.count
        raw = envelope.original_content or envelope.content
        with open(os.path.join(self.folder, "%d.eml" % n), "wb") as f:
            f.write(raw)
        msg = BytesParser(policy=policy.default).parsebytes(raw)
        lines = ["MAIL FROM: " + envelope.mail_from,
                 "RCPT TO: " + ";".join(envelope.rcpt_tos),
                 "TLS: " + ("yes" if session.ssl or server.transport.get_extra_info("sslcontext") else "no"),
                 "AUTH: " + (session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else "")]
        for h in ("From", "To", "Reply-To", "Subject", "X-Priority", "Content-Type"):
            v = msg.get(h)
            lines.append("%s: %s" % (h, "" if v is None else str(v).split(";")[0] if h == "Content-Type" else str(v)))
        plain = html = None
        names = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment":
                names.append("%s=%d" % (part.get_filename(), len(part.get_payload(decode=True))))
            elif part.get_content_type() == "text/plain" and plain is None:
                plain = part.get_content()
            elif part.get_content_type() == "text/html" and html is None:
                html = part.get_content()
        lines.append("Attachments: " + ";".join(names))
        text = "\n".join(lines) + "\n--- PLAIN ---\n" + (plain or "") + "\n--- HTML ---\n" + (html or "")
        tmp = os.path.join(self.folder, "%d.tmp" % n)
        with open(tmp, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(tmp, os.path.join(self.folder, "%d.txt" % n))
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--starttls", action="store_true")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--auth")
    p.add_argument("--drop-at", type=int, default=0)
    p.add_argument("--pop-grant", help="relay only once this file exists (POP before SMTP)")
    a = p.parse_args()
    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
    kwargs = {}
    if a.starttls:
        kwargs["tls_context"] = context
    if a.implicit_tls:
        kwargs["ssl_context"] = context
    if a.auth:
        user, password = a.auth.split(":", 1)

        def check(server, session, envelope, mechanism, auth_data):
            ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and \
                auth_data.password.decode() == password
            return AuthResult(success=ok, auth_data=auth_data if ok else None)
        kwargs["authenticator"] = check
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = True
    port = free_port()
    controller = Controller(Store(a.folder, a.drop_at, a.pop_grant), hostname="127.0.0.1", port=port, **kwargs)
    if a.implicit_tls:
        # The readiness probe of the controller speaks plain SMTP; start without it.
        controller.ready_timeout = 5
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
