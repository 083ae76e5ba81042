"""A stand-in of the hosting service's request scripts, over HTTPS on loopback.

Usage: hosting_peer.py --folder DIR --user USER --password PASS
Makes a self-signed certificate for 127.0.0.1 (DIR/ca.pem, which the test
trusts), prints "READY <port>" and serves until its standard input closes.
Every request's raw path is appended to DIR/requests.log. Scripts (paths the
test puts into its service settings):
  /cgi-bin/folder.php      OK=<folder>|<address> for the right account
  /cgi-bin/avail.php?NAME  OK=... unless NAME is "taken"
  /cgi-bin/make.php?N|E    OK=Folder created
  /cgi-bin/delete.php?F|B|K  OK=Deleted B K from F
  /cgi-bin/evil.php        OK=../../etc|x@example.org
  /cgi-bin/lower.php       ok=lower case
  /cgi-bin/notitle.php     a page without a title
  /cgi-bin/slow.php        answers after 120 seconds
The folder the account gets is DIR/folder.txt when it exists, else "survey1".
"""
import argparse
import base64
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None


def page(title):
    return ("<html><head><title> %s </title></head><body>reply</body></html>" % title).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(os.path.join(args.folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path, _, query = self.path.partition("?")
        values = [urllib.parse.unquote(v) for v in query.split("|")] if query else []
        expected = "Basic " + base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
        if path == "/cgi-bin/folder.php":
            if self.headers.get("Authorization") != expected:
                return self.answer(200, page("Not authorized"))
            folder = "survey1"
            name = os.path.join(args.folder, "folder.txt")
            if os.path.exists(name):
                folder = open(name).read().strip()
            return self.answer(200, page("OK=%s|me@example.org" % folder))
        if path == "/cgi-bin/avail.php":
            if values and values[0] == "taken":
                return self.answer(200, page("Sorry, that folder name is taken."))
            return self.answer(200, page("OK=The folder &quot;%s&quot; is available." % (values[0] if values else "")))
        if path == "/cgi-bin/make.php":
            return self.answer(200, page("OK=Folder created"))
        if path == "/cgi-bin/delete.php":
            return self.answer(200, page("OK=Deleted %s from %s" % (" ".join(values[1:]), values[0] if values else "")))
        if path == "/cgi-bin/evil.php":
            return self.answer(200, page("OK=../../etc|x@example.org"))
        if path == "/cgi-bin/lower.php":
            return self.answer(200, page("ok=lower case"))
        if path == "/cgi-bin/notitle.php":
            return self.answer(200, b"<html><body>nothing</body></html>")
        if path == "/cgi-bin/slow.php":
            time.sleep(120)
            return self.answer(200, page("OK=late"))
        return self.answer(404, page("Not Found"))


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    key = os.path.join(args.folder, "key.pem")
    cert = os.path.join(args.folder, "ca.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
