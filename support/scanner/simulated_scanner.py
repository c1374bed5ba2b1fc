#!/usr/bin/python3
"""A simulated scanner: the device's FTP server with numbered mailboxes, for tests and demos.

Each mailbox is an FTP user (001, 002, ...) with its own password and home folder of
documents.  The server listens on a loopback port of its choice and prints "ROOT <folder>" and then
"PORT <n>" on standard output once it accepts connections.  Fault modes imitate broken
or unusual servers.  Stops on SIGTERM or SIGINT.

    simulated_scanner.py --root DIR --mailbox 001:secret [--mailbox 002:other ...]
                         [--host 127.0.0.1] [--port 0] [--tls CERT.pem [--tls-required]]
                         [--command-log FILE] [fault options]

With --tls the server offers explicit TLS (AUTH TLS, PBSZ, PROT) with the certificate and key
in CERT.pem; --tls-required refuses USER and data connections without it.
"""

import argparse
import logging
import os
import signal
import socket
import struct
import sys
import tempfile
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler

try:
    from OpenSSL import SSL
    from OpenSSL._util import lib as ssl_lib
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
except ImportError:  # python3-openssl missing: only plain FTP
    TLS_FTPHandler = None
from pyftpdlib.servers import FTPServer


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", help="folder holding one subfolder per mailbox (default: a new temporary one)")
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to listen on (127.0.0.1 or ::1)")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--mailbox", action="append", default=[], metavar="USER:PASSWORD",
                        help="a mailbox; its folder ROOT/USER is made when missing")
    parser.add_argument("--mailboxes", type=int, default=0, metavar="N",
                        help="also make mailboxes 001..N with the passwords 1001.. (four digits, as the login dialog takes)")
    parser.add_argument("--refuse-dele", action="store_true", help="answer every DELE with 550")
    parser.add_argument("--drop-retr-after", type=int, default=0, metavar="BYTES",
                        help="reset the data and control connections once BYTES of a download are sent")
    parser.add_argument("--mute-after-greeting", action="store_true",
                        help="send the greeting, then never answer again")
    parser.add_argument("--mute-before-greeting", action="store_true",
                        help="accept connections but never send the greeting")
    parser.add_argument("--no-mlsd", action="store_true", help="offer LIST only (no MLSD, no MLST)")
    parser.add_argument("--dos-listing", action="store_true", help="answer LIST in the DOS/IIS form")
    parser.add_argument("--slow-data", type=int, default=0, metavar="BYTES_PER_SECOND",
                        help="limit data connections to this rate")
    parser.add_argument("--tls", metavar="CERT_PEM", help="offer explicit TLS with this certificate and key")
    parser.add_argument("--tls-required", action="store_true", help="no login and no data without TLS")
    parser.add_argument("--tls-require-reuse", action="store_true",
                        help="refuse a protected data connection that does not resume the control session")
    parser.add_argument("--tls-no-resumption", action="store_true",
                        help="never let a TLS session be resumed (with --tls-require-reuse: no data at all)")
    parser.add_argument("--command-log", metavar="FILE", help="append every command received (its verb) to FILE")
    return parser.parse_args()


class DosListingFS(AbstractedFS):
    """LIST lines as IIS writes them: "03-05-03  02:03PM       <DIR>          name"."""

    def format_list(self, basedir, listing, ignore_err=True):
        timefunc = time.gmtime if self.cmd_channel.use_gmt_times else time.localtime
        for basename in listing:
            try:
                st = self.lstat(os.path.join(basedir, basename))
            except (OSError, Exception):
                if ignore_err:
                    continue
                raise
            stamp = time.strftime("%m-%d-%y  %I:%M%p", timefunc(st.st_mtime))
            if os.path.isdir(os.path.join(basedir, basename)):
                line = "%s       <DIR>          %s\r\n" % (stamp, basename)
            else:
                line = "%s %20d %s\r\n" % (stamp, st.st_size, basename)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


def abort_socket(sock):
    """Close with a reset instead of an orderly end."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


class DroppingProducer(FileProducer):
    """Sends a download up to a limit, then resets both connections."""

    def __init__(self, file, type, handler, limit):
        super().__init__(file, type)
        self.handler = handler
        self.limit = limit
        self.sent = 0

    def more(self):
        if self.sent >= self.limit:
            handler = self.handler
            channel = handler.data_channel
            if channel is not None and channel.socket is not None:
                abort_socket(channel.socket)
                channel.close()
            if handler.socket is not None:
                abort_socket(handler.socket)
            handler.close()
            return b""
        data = super().more()
        self.sent += len(data)
        return data


def make_tls_context(args):
    context = SSL.Context(SSL.TLS_METHOD)
    context.set_min_proto_version(SSL.TLS1_2_VERSION)
    context.use_certificate_chain_file(args.tls)
    context.use_privatekey_file(args.tls)
    if args.tls_no_resumption:
        context.set_options(SSL.OP_NO_TICKET)
        context.set_session_cache_mode(SSL.SESS_CACHE_OFF)
    else:
        context.set_session_id(b"simulated-scanner")
    return context


def make_dtp_handler(args):
    class ReuseCheckingDTPHandler(TLS_DTPHandler):
        """Like vsftpd's require_ssl_reuse: the data channel must resume the control session."""

        def handle_ssl_established(self):
            if args.tls_require_reuse and not ssl_lib.SSL_session_reused(self.socket._ssl):
                self.cmd_channel.respond("522 SSL connection failed: session reuse required")
                self.close()
                return
            super().handle_ssl_established()

    return ReuseCheckingDTPHandler


def make_handler(args):
    base = FTPHandler
    if args.tls:
        if TLS_FTPHandler is None:
            sys.exit("--tls needs python3-openssl")
        base = TLS_FTPHandler

    class ScannerHandler(base):
        banner = "Simulated scanner FTP server ready."
        use_gmt_times = True
        auth_failed_timeout = 0.1
        permit_foreign_addresses = False

        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a") as log:
                    log.write(cmd + "\n")
            return super().pre_process_command(line, cmd, arg)

        def handle(self):
            if args.mute_before_greeting:
                return
            super().handle()

        def ftp_USER(self, line):
            if args.mute_after_greeting:
                return
            return super().ftp_USER(line)

        def ftp_DELE(self, path):
            if args.refuse_dele:
                self.respond("550 Deleting is not allowed on this mailbox.")
                return
            return super().ftp_DELE(path)

        def ftp_RETR(self, file):
            if not args.drop_retr_after:
                return super().ftp_RETR(file)
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except Exception as err:
                self.respond("550 %s." % err)
                return
            producer = DroppingProducer(fd, self._current_type, self, args.drop_retr_after)
            self.push_dtp_data(producer, isproducer=True, file=fd, cmd="RETR")
            return file

    if args.tls:
        ScannerHandler.ssl_context = make_tls_context(args)
        ScannerHandler.tls_control_required = args.tls_required
        ScannerHandler.tls_data_required = args.tls_required
        ScannerHandler.dtp_handler = make_dtp_handler(args)
    if args.no_mlsd:
        ScannerHandler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    if args.dos_listing:
        ScannerHandler.abstracted_fs = DosListingFS
    if args.drop_retr_after:
        ScannerHandler.use_sendfile = False
    if args.slow_data:
        class SlowDTPHandler(ThrottledDTPHandler):
            read_limit = args.slow_data
            write_limit = args.slow_data
        ScannerHandler.dtp_handler = SlowDTPHandler
    return ScannerHandler


def main():
    args = parse_args()
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    root = args.root or tempfile.mkdtemp(prefix="scanner-")
    mailboxes = {"%03d" % n: "1%03d" % n for n in range(1, args.mailboxes + 1)}
    for spec in args.mailbox:
        user, sep, password = spec.partition(":")
        if not sep or not user or "/" in user or user in (".", ".."):
            sys.exit("bad mailbox: %r" % spec)
        mailboxes[user] = password
    authorizer = DummyAuthorizer()
    for user, password in mailboxes.items():
        home = os.path.join(root, user)
        os.makedirs(home, exist_ok=True)
        authorizer.add_user(user, password, home, perm="elrdw")

    handler = make_handler(args)
    handler.authorizer = authorizer
    server = FTPServer((args.host, args.port), handler)
    server.max_cons = 64

    def stop(signum, frame):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    # "PORT" comes last: whoever starts the server may stop reading once it has the port.
    try:
        print("ROOT %s" % root, flush=True)
        print("PORT %d" % server.address[1], flush=True)
        sys.stdout = open(os.devnull, "w")
    except BrokenPipeError:
        pass
    server.serve_forever(timeout=0.2, handle_exit=False)


if __name__ == "__main__":
    main()
