"""A hostile FTP server for the client's listing: plain FTP on a free loopback
port, any user and password, one client at a time.

Prints "READY <port>" once listening and stops when its standard input
closes. Every folder's listing (MLSD, LIST) is made up:
  --names N    N entries, each name twice (the second copy a duplicate)
  --flood MB   entries without end, up to MB mebibytes, or until the client
               stops reading
  --trickle S  one byte every S seconds, for a minute at the most or until the
               client stops reading (fast enough for any stall limit, never
               done)
  --log FILE   appends the first word of every command it is sent to FILE
"""
import argparse
import socket
import sys
import threading
import time


def listing_lines(args):
    if args.trickle:
        return
    if args.names:
        for copy in range(2):
            for i in range(args.names):
                yield ("type=file;size=%d; name%07d\r\n" % (i, i)).encode()
        return
    sent = 0
    i = 0
    limit = args.flood * 1024 * 1024
    while sent < limit:
        block = "".join("type=file;size=1; flood%09d\r\n" % (i + k) for k in range(1000)).encode()
        i += 1000
        sent += len(block)
        yield block


def trickle(conn, seconds):
    line = b"type=file;size=1; trickle\r\n"
    end = time.monotonic() + 60
    i = 0
    while time.monotonic() < end:
        conn.sendall(line[i % len(line):i % len(line) + 1])
        i += 1
        time.sleep(seconds)


def serve_data(listener, args, done):
    conn, _ = listener.accept()
    listener.close()
    ok = True
    try:
        batch = []
        if args.trickle:
            trickle(conn, args.trickle)
        size = 0
        for line in listing_lines(args):
            batch.append(line)
            size += len(line)
            if size >= 65536:
                conn.sendall(b"".join(batch))
                batch, size = [], 0
        if batch:
            conn.sendall(b"".join(batch))
    except OSError:
        ok = False
    try:
        conn.close()
    except OSError:
        pass
    done.append(ok)


def session(conn, args):
    f = conn.makefile("rb")

    def say(text):
        conn.sendall((text + "\r\n").encode())

    say("220 listing peer")
    listener = None
    while True:
        line = f.readline()
        if not line:
            break
        words = line.decode("latin-1").strip().split(" ", 1)
        cmd = words[0].upper()
        if args.log:
            with open(args.log, "a") as log:
                log.write(cmd + "\n")
        if cmd == "USER":
            say("331 password please")
        elif cmd == "PASS":
            say("230 in")
        elif cmd == "PWD":
            say('257 "/" is the folder')
        elif cmd in ("CWD", "TYPE", "NOOP", "OPTS", "MODE", "STRU"):
            say("200 ok")
        elif cmd == "SYST":
            say("215 UNIX Type: L8")
        elif cmd == "EPSV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            say("229 Entering Extended Passive Mode (|||%d|)" % listener.getsockname()[1])
        elif cmd == "PASV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif cmd in ("MLSD", "LIST", "NLST") and listener is not None:
            say("150 here it comes")
            done = []
            worker = threading.Thread(target=serve_data, args=(listener, args, done))
            worker.start()
            worker.join()
            listener = None
            say("226 done" if done and done[0] else "426 the client stopped reading")
        elif cmd == "QUIT":
            say("221 bye")
            break
        else:
            say("502 not here")
    conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--names", type=int, default=0)
    parser.add_argument("--flood", type=int, default=0)
    parser.add_argument("--trickle", type=float, default=0)
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=session, args=(conn, args), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("READY %d" % server.getsockname()[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
