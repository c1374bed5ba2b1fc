#!/usr/bin/python3
"""A hostile FTP server for tests: every byte it sends is chosen by the test.

It speaks just enough FTP for a client to log in, list and download (EPSV and PASV data
connections on loopback), and then misbehaves as told: replies quoting what it was sent,
listings that trickle, fail after "150" or are cut, downloads that are short, long or endless.
It listens on a loopback port of its choice and prints "PORT <n>" once it accepts connections.
Texts given on the command line may hold the escapes \\r, \\n and \\xNN.  Stops on SIGTERM.

    hostile_ftp.py [--greeting TEXT] [--trickle-greeting-ms N] [--pass-reply TEXT] [--mlsd]
                   [--list-data-file PATH] [--list-end TEXT|<CUT>] [--cut-after BYTES]
                   [--retr-reply TEXT] [--retr-data-file PATH] [--retr-end TEXT|<CUT>]
                   [--retr-endless] [--trickle-ms N] [--trickle-list-ms N] [--trickle-bytes N]
                   [--stall-data]
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--greeting", default="220 hostile server ready\\r\\n")
    parser.add_argument("--trickle-greeting-ms", type=int, default=0,
                        help="send the greeting one byte every N milliseconds")
    parser.add_argument("--pass-reply", default="230 logged in\\r\\n", help="the reply to PASS")
    parser.add_argument("--dele-reply", default="250 deleted\\r\\n",
                        help="the reply to DELE; empty: none, the server falls silent")
    parser.add_argument("--mlsd", action="store_true", help="offer MLSD (FEAT lists MLST)")
    parser.add_argument("--list-data-file", help="bytes of every listing (default: none)")
    parser.add_argument("--list-end", default="226 listing sent\\r\\n",
                        help="the reply after a listing's data; <CUT> resets both connections instead")
    parser.add_argument("--cut-after", type=int, default=-1, metavar="BYTES",
                        help="reset both connections once BYTES of a listing or download are sent")
    parser.add_argument("--retr-reply", default="150 sending\\r\\n", help="the reply to RETR")
    parser.add_argument("--retr-data-file", help="bytes of every download (default: none)")
    parser.add_argument("--retr-end", default="226 transfer complete\\r\\n",
                        help="the reply after a download's data; <CUT> resets both connections instead")
    parser.add_argument("--retr-endless", action="store_true",
                        help="repeat the download's bytes without end")
    parser.add_argument("--trickle-ms", type=int, default=0,
                        help="send downloads in steps of --trickle-bytes every N milliseconds")
    parser.add_argument("--trickle-list-ms", type=int, default=0,
                        help="send listings in steps of --trickle-bytes every N milliseconds")
    parser.add_argument("--trickle-bytes", type=int, default=1,
                        help="bytes sent at each step of a trickle (default 1)")
    parser.add_argument("--stall-data", action="store_true",
                        help="open data connections but never send on them")
    parser.add_argument("--stall-retr-after", type=int, default=-1, metavar="BYTES",
                        help="send BYTES of a download, then fall silent on both connections")
    return parser.parse_args()


def read_file(path):
    if not path:
        return b""
    with open(path, "rb") as f:
        return f.read()


def abort(sock):
    """Close with a reset instead of an orderly end."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


class Gone(Exception):
    """The client went away, or the script cut the connection."""


class Session:
    def __init__(self, args, control):
        self.args = args
        self.control = control
        self.listener = None
        self.pending = b""

    def send(self, data, trickle_ms=0):
        try:
            if trickle_ms <= 0:
                self.control.sendall(data)
                return
            for i in range(len(data)):
                self.control.sendall(data[i:i + 1])
                time.sleep(trickle_ms / 1000.0)
        except OSError:
            raise Gone()

    def read_command(self):
        while b"\n" not in self.pending:
            try:
                chunk = self.control.recv(4096)
            except OSError:
                raise Gone()
            if not chunk:
                raise Gone()
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.rstrip(b"\r").decode("latin-1")

    def open_listener(self):
        if self.listener is not None:
            self.listener.close()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(10)
        return self.listener.getsockname()[1]

    @staticmethod
    def hold_silent(conn):
        """Holds the data connection open and silent until the client gives up; raises Gone."""
        conn.settimeout(0.2)
        while True:
            try:
                if conn.recv(1) == b"":
                    break
            except socket.timeout:
                continue
        raise Gone()

    def send_data(self, data, endless, trickle_ms, stall_after=-1):
        """Sends on the data connection as the script says; raises Gone when it cut."""
        if self.listener is None:
            raise Gone()
        try:
            conn, _ = self.listener.accept()
        except OSError:
            raise Gone()
        self.listener.close()
        self.listener = None
        args = self.args
        sent = 0
        try:
            if args.stall_data:
                self.hold_silent(conn)
            while True:
                step = max(1, args.trickle_bytes) if trickle_ms > 0 else 65536
                for i in range(0, len(data), step):
                    piece = data[i:i + step]
                    if 0 <= stall_after <= sent + len(piece):
                        conn.sendall(piece[:max(0, stall_after - sent)])
                        self.hold_silent(conn)
                    if 0 <= args.cut_after <= sent + len(piece):
                        piece = piece[:max(0, args.cut_after - sent)]
                        conn.sendall(piece)
                        abort(conn)
                        abort(self.control)
                        raise Gone()
                    conn.sendall(piece)
                    sent += len(piece)
                    if trickle_ms > 0:
                        time.sleep(trickle_ms / 1000.0)
                if not endless or not data:
                    break
        except OSError:
            conn.close()
            raise Gone()
        conn.close()

    def end_transfer(self, end):
        if end == b"<CUT>":
            abort(self.control)
            raise Gone()
        self.send(end)

    def run(self):
        args = self.args
        self.send(unescape(args.greeting), args.trickle_greeting_ms)
        while True:
            line = self.read_command()
            verb = line.split(" ", 1)[0].upper()
            if verb == "USER":
                self.send(b"331 password please\r\n")
            elif verb == "PASS":
                self.send(unescape(args.pass_reply))
            elif verb == "TYPE":
                self.send(b"200 type set\r\n")
            elif verb == "FEAT":
                if args.mlsd:
                    self.send(b"211-Features:\r\n MLST type*;size*;modify*;\r\n211 End\r\n")
                else:
                    self.send(b"502 no features\r\n")
            elif verb == "EPSV":
                self.send(b"229 Entering Extended Passive Mode (|||%d|)\r\n" % self.open_listener())
            elif verb == "PASV":
                port = self.open_listener()
                self.send(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port >> 8, port & 0xFF))
            elif verb in ("LIST", "MLSD", "NLST"):
                self.send(b"150 listing follows\r\n")
                self.send_data(read_file(args.list_data_file), False, args.trickle_list_ms)
                self.end_transfer(unescape(args.list_end))
            elif verb == "RETR":
                reply = unescape(args.retr_reply)
                self.send(reply)
                if not reply.startswith(b"1"):
                    continue
                self.send_data(read_file(args.retr_data_file), args.retr_endless, args.trickle_ms,
                               args.stall_retr_after)
                self.end_transfer(unescape(args.retr_end))
            elif verb == "DELE":
                reply = unescape(args.dele_reply)
                if reply:
                    self.send(reply)
            elif verb == "QUIT":
                self.send(b"221 bye\r\n")
                return
            else:
                self.send(b"502 not implemented\r\n")


def serve(args, control):
    try:
        Session(args, control).run()
    except Gone:
        pass
    finally:
        try:
            control.close()
        except OSError:
            pass


def main():
    args = parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    # Ends at once: an interpreter shutdown could wait on a lock a serving thread holds.
    signal.signal(signal.SIGTERM, lambda signum, frame: os._exit(0))
    try:
        print("PORT %d" % server.getsockname()[1], flush=True)
    except BrokenPipeError:
        pass
    while True:
        control, _ = server.accept()
        threading.Thread(target=serve, args=(args, control), daemon=True).start()


if __name__ == "__main__":
    main()
