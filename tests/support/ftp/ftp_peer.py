"""A local FTP server for one test suite (pyftpdlib), on a free loopback port.

Prints "READY <port>" once listening and stops when its standard input
closes. --tls serves explicit FTPS with the given certificate (its key in the
same file); --tls-required refuses clients that stay in the clear;
--drop-after N cuts the control and data connections once a file transfer
has moved N bytes, as a failing network would. --transfer-log FILE gets a
line "<type> <path>" for every file stored (type "a" text, "i" binary).
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def dropping(base, limit):
    class DroppingDTP(base):
        def _cut(self):
            cmd = self.cmd_channel
            try:
                self.socket.close()
            except Exception:
                pass
            self.del_channel()
            try:
                cmd.socket.close()
            except Exception:
                pass
            cmd.del_channel()

        def send(self, data):
            if self.file_obj is None:
                return super().send(data)
            budget = limit - self.tot_bytes_sent
            if budget <= 0:
                self._cut()
                return 0
            if len(data) > budget:
                sent = super().send(data[:budget])
                self._cut()
                return sent
            return super().send(data)

        def handle_read(self):
            # Cut as soon as enough has come, whatever pieces it arrives in,
            # so the upload never completes.
            super().handle_read()
            if self.tot_bytes_received >= limit and self.socket is not None:
                self._cut()

        def handle_close(self):
            if self.tot_bytes_received >= limit:
                self._cut()
                return
            super().handle_close()

    return DroppingDTP


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="surveyor")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--tls")
    parser.add_argument("--tls-required", action="store_true")
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--transfer-log")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        handler = TLS_FTPHandler
        handler.certfile = args.tls
        handler.tls_control_required = args.tls_required
        handler.tls_data_required = args.tls_required

        class HandshakingDTP(TLS_DTPHandler):
            # libcurl starts TLS on a data connection as soon as it opens it;
            # pyftpdlib would take that early handshake for a hang-up.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        dtp = HandshakingDTP
    else:
        handler = FTPHandler
        dtp = DTPHandler
    if args.transfer_log:
        log_path = args.transfer_log
        base = handler

        class Logging(base):
            def ftp_STOR(self, file, mode="w"):
                with open(log_path, "a") as log:
                    log.write("%s %s\n" % (self._current_type, file))
                return super().ftp_STOR(file, mode)

        handler = Logging
    if args.drop_after > 0:
        dtp = dropping(dtp, args.drop_after)
    handler.dtp_handler = dtp
    handler.authorizer = authorizer
    handler.use_sendfile = False
    handler.banner = "test server ready"

    # Quiet: the tests' output is theirs.
    logging.basicConfig(level=logging.ERROR)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    # The end of standard input is watched on a thread of its own, so the
    # server's loop never sits in a wait that is not its own: each reply goes
    # out as soon as its command is read.
    stop = threading.Event()

    def watch_stdin():
        while sys.stdin.buffer.read1(4096):
            pass
        stop.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("READY %d" % server.address[1], flush=True)
    while not stop.is_set():
        server.serve_forever(timeout=0.05, blocking=False, handle_exit=False)
    server.close_all()


if __name__ == "__main__":
    main()
