#!/usr/bin/env python3
"""A small POP3 server for the POP-before-SMTP tests (Python's standard
library only). It knows CAPA, STLS (with --cert), USER, PASS, NOOP, STAT,
LIST and QUIT, logs every command to pop.log (a password as PASS ***, with
whether TLS was on), and after a good login touches --grant, the file the
SMTP peer waits for before it relays."""
import argparse
import os
import socket
import ssl
import sys
import threading


def serve(conn, a, context, log_lock):
    reader = conn.makefile("rb")
    tls = False

    def send(text):
        conn.sendall(text.encode() + b"\r\n")

    def log(line):
        with log_lock, open(os.path.join(a.folder, "pop.log"), "a") as f:
            f.write("%s tls=%s\n" % (line, "yes" if tls else "no"))

    user = None
    send("+OK POP3 test server ready")
    while True:
        line = reader.readline()
        if not line:
            break
        words = line.decode(errors="replace").rstrip("\r\n").split(" ", 1)
        command = words[0].upper()
        argument = words[1] if len(words) > 1 else ""
        log("PASS ***" if command == "PASS" else line.decode(errors="replace").rstrip("\r\n"))
        if command == "CAPA":
            send("+OK capabilities follow")
            send("USER")
            if context and not tls:
                send("STLS")
            send(".")
        elif command == "STLS" and context and not tls:
            send("+OK begin TLS")
            conn = context.wrap_socket(conn, server_side=True)
            reader = conn.makefile("rb")
            tls = True
        elif command == "USER":
            user = argument
            send("+OK")
        elif command == "PASS":
            if user is not None and "%s:%s" % (user, argument) == a.login:
                if a.grant:
                    open(a.grant, "w").close()
                log("LOGIN " + user)
                send("+OK logged in")
            else:
                send("-ERR invalid login")
        elif command in ("NOOP",):
            send("+OK")
        elif command == "STAT":
            send("+OK 0 0")
        elif command == "LIST":
            send("+OK 0 messages")
            send(".")
        elif command == "QUIT":
            send("+OK bye")
            break
        else:
            send("-ERR unknown command")
    conn.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--login", required=True, help="user:password")
    p.add_argument("--grant")
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    log_lock = threading.Lock()

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, a, context, log_lock), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("READY %d" % server.getsockname()[1], flush=True)
    sys.stdin.read()
    server.close()


if __name__ == "__main__":
    main()
