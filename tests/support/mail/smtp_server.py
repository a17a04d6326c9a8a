#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 at a free port.

Writes every message it accepts to FOLDER as NNNN.eml (the bytes as
received) with NNNN.rcpt beside it (one recipient a line), and the
recipients whose connection it dropped to FOLDER/dropped. Prints
"READY <port>" when it listens and stops when its standard input closes.

  --tls CERT KEY        TLS from the first byte (smtps)
  --starttls CERT KEY   STARTTLS, required before anything else
  --user NAME           AUTH required; the password is read from the
                        environment variable SMTP_TEST_PASSWORD
  --script FILE         JSON: {"recipient": ["451 4.3.0 busy", ...]}:
                        the replies to RCPT TO for that recipient, one per
                        attempt; after the last one, 250. "DROP" closes the
                        connection instead of replying
  --delay SECONDS       waits this long before accepting each message
  --hang-up-after-data N
                        the first N messages are read whole, final dot
                        included, and kept as received; then the connection
                        is broken off without an answer
  --mail-reply REPLY    the answer to every MAIL FROM once --mail-reply-after
                        messages were accepted (default 0); a 421 also closes
                        the connection, as a server shutting down does
  --mail-reply-after N
  --data-reply REPLY    the answer after the final dot, in place of 250 (the
                        message is not kept); a 421 also closes the connection
  --greeting REPLY      greets every connection with REPLY and closes it
  --size BYTES          announces SIZE BYTES in EHLO and holds messages to it
                        (default: no SIZE announced)
  --oauth FILE          AUTH by OAuth2 bearer token only (XOAUTH2 and
                        OAUTHBEARER): the token must be in FILE (the
                        tokens.json of oauth_server.py), for the user who
                        logs in, and not expired; any other is refused with
                        the mechanism's error answer, then 535
  --pec-provider MAILDIR
                        also a PEC provider: the receipts of each message
                        taken are written into MAILDIR (the sender's), see
                        pec_provider.py
  --full-box ADDRESS    with --pec-provider: this recipient's box is full
                        (errore-consegna "Casella piena"); repeatable
  --unknown-user ADDRESS
                        with --pec-provider: plain mail that bounces for this
                        recipient (RFC 3464); repeatable
  --fork                each connection served by a process of its own, as
                        Postfix's smtpd does, so that connections side by
                        side are not held to one processor (not with --script)
"""
import argparse
import asyncio
import base64
import json
import multiprocessing
import os
import selectors
import signal
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pec_provider  # noqa: E402
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def close_after_reply(server, reply):
    # A server that says it is closing closes: once the reply is written.
    if reply.startswith("421"):
        asyncio.get_event_loop().call_soon(server.transport.close)


class Handler:
    def __init__(self, folder, script, delay, shared, hang_up=0, mail_reply=None, mail_reply_after=0,
                 data_reply=None, provider=None):
        self.folder = folder
        self.provider = provider
        self.script = script
        self.delay = delay
        self.hang_up = hang_up
        self.mail_reply = mail_reply
        self.mail_reply_after = mail_reply_after
        self.data_reply = data_reply
        count = len([n for n in os.listdir(folder) if n.endswith(".eml")])
        # Shared by the processes of --fork, which number the messages as one.
        self.count = multiprocessing.Value("i", count) if shared else count

    def next_number(self):
        if isinstance(self.count, int):
            self.count += 1
            return self.count
        with self.count.get_lock():
            self.count.value += 1
            return self.count.value

    def taken(self):
        return self.count if isinstance(self.count, int) else self.count.value

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.mail_reply and self.taken() >= self.mail_reply_after:
            close_after_reply(server, self.mail_reply)
            return self.mail_reply
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        replies = self.script.get(address.lower())
        if replies:
            reply = replies.pop(0)
            if reply == "DROP":
                with open(os.path.join(self.folder, "dropped"), "a") as dropped:
                    dropped.write(address + "\n")
                server.transport.close()
                return "421 4.4.2 Connessione chiusa"
            if not reply.startswith("250"):
                return reply
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.delay:
            await asyncio.sleep(self.delay)
        if self.data_reply:
            close_after_reply(server, self.data_reply)
            return self.data_reply
        number = self.next_number()
        base = os.path.join(self.folder, "%04d" % number)
        with open(base + ".rcpt.tmp", "w") as rcpt:
            rcpt.write("\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml.tmp", "wb") as message:
            message.write(envelope.original_content)
        os.rename(base + ".rcpt.tmp", base + ".rcpt")
        os.rename(base + ".eml.tmp", base + ".eml")
        if self.provider:
            maildir, full, unknown = self.provider
            pec_provider.handle(maildir, full, unknown, envelope.mail_from, envelope.rcpt_tos,
                                envelope.original_content)
        if number <= self.hang_up:
            # Taken, and the answer never goes: abort() sends nothing more.
            server.transport.abort()
        return "250 2.0.0 Ok: queued as %04d" % number


def read_tokens(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return {}


class OAuthSMTP(SMTP):
    """Logs in by bearer token, as Microsoft 365 and Gmail do."""
    tokens_file = None

    def token_problem(self, user, token):
        known = read_tokens(self.tokens_file).get(token)
        if not known or known["user"] != user:
            return "invalid_token"
        if known["expired"]:
            return "expired_token"
        return None

    async def bearer_login(self, args, parse):
        if len(args) > 1:
            try:
                data = base64.b64decode(args[1])
            except ValueError:
                return AuthResult(success=False, handled=False)
        else:
            data = await self.challenge_auth("")
            if not isinstance(data, bytes):
                return AuthResult(success=False, handled=False)
        user, token = parse(data.decode(errors="replace"))
        problem = self.token_problem(user, token)
        if problem is None:
            return AuthResult(success=True, auth_data=user)
        # The mechanism's error answer; the client ends it, then 535.
        await self.challenge_auth(json.dumps({"status": "401", "schemes": "bearer",
                                              "error": problem}).encode())
        return AuthResult(success=False, handled=False)

    async def auth_XOAUTH2(self, server, args):
        def parse(text):
            fields = dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)
            return fields.get("user", ""), fields.get("auth", "").removeprefix("Bearer ")
        return await self.bearer_login(args, parse)

    async def auth_OAUTHBEARER(self, server, args):
        def parse(text):
            header, _, rest = text.partition("\x01")
            user = next((p[2:] for p in header.split(",") if p.startswith("a=")), "")
            fields = dict(part.split("=", 1) for part in rest.split("\x01") if "=" in part)
            return user, fields.get("auth", "").removeprefix("Bearer ")
        return await self.bearer_login(args, parse)


class OAuthController(Controller):
    def factory(self):
        return OAuthSMTP(self.handler, **self.SMTP_kwargs)


def serve_one(connection, handler, ssl_context, smtp_options):
    loop = asyncio.new_event_loop()
    closed = loop.create_future()

    class OneConnection(SMTP):
        def connection_lost(self, error):
            super().connection_lost(error)
            if not closed.done():
                closed.set_result(None)

    loop.run_until_complete(loop.connect_accepted_socket(
        lambda: OneConnection(handler, **smtp_options), sock=connection, ssl=ssl_context))
    loop.run_until_complete(closed)


def serve_forking(port, handler, ssl_context, smtp_options):
    listener = socket.create_server(("127.0.0.1", port))
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)
    selector.register(sys.stdin.fileno(), selectors.EVENT_READ)
    children = set()
    print("READY %d" % port, flush=True)
    while True:
        events = [key.fileobj for key, _ in selector.select()]
        if sys.stdin.fileno() in events and not os.read(sys.stdin.fileno(), 4096):
            break
        if listener in events:
            connection, _ = listener.accept()
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            child = os.fork()
            if child == 0:
                listener.close()
                try:
                    serve_one(connection, handler, ssl_context, smtp_options)
                finally:
                    os._exit(0)
            connection.close()
            children.add(child)
        for child in list(children):
            if os.waitpid(child, os.WNOHANG)[0]:
                children.discard(child)
    # What a client left open ends with the server; accepted messages are
    # already in their files.
    for child in children:
        os.kill(child, signal.SIGTERM)
        os.waitpid(child, 0)


def serve_greeting(port, greeting):
    listener = socket.create_server(("127.0.0.1", port))
    stop = threading.Event()

    def accept():
        while not stop.is_set():
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            with connection:
                connection.sendall(greeting.encode() + b"\r\n")
                connection.shutdown(socket.SHUT_WR)
                connection.settimeout(5)
                try:
                    while connection.recv(4096):
                        pass
                except OSError:
                    pass

    threading.Thread(target=accept, daemon=True).start()
    print("READY %d" % port, flush=True)
    sys.stdin.read()
    stop.set()
    listener.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--starttls", nargs=2)
    parser.add_argument("--user")
    parser.add_argument("--script")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--fork", action="store_true")
    parser.add_argument("--hang-up-after-data", type=int, default=0)
    parser.add_argument("--mail-reply")
    parser.add_argument("--mail-reply-after", type=int, default=0)
    parser.add_argument("--data-reply")
    parser.add_argument("--greeting")
    parser.add_argument("--size", type=int, default=0)
    parser.add_argument("--oauth")
    parser.add_argument("--pec-provider")
    parser.add_argument("--full-box", action="append", default=[])
    parser.add_argument("--unknown-user", action="append", default=[])
    args = parser.parse_args()
    if args.greeting:
        serve_greeting(free_port(), args.greeting)
        return
    if args.fork and args.script:
        parser.error("--script needs one process: its replies are counted across connections")

    script = {}
    if args.script:
        with open(args.script) as f:
            script = {k.lower(): list(v) for k, v in json.load(f).items()}

    options = {"data_size_limit": args.size or None}
    if args.tls or args.starttls:
        cert, key = args.tls or args.starttls
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        options["ssl_context" if args.tls else "tls_context"] = context
        if args.starttls:
            options["require_starttls"] = True
    if args.user:
        password = os.environ.get("SMTP_TEST_PASSWORD", "").encode()
        user = args.user.encode()

        def authenticate(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login == user and auth_data.password == password
            return AuthResult(success=ok, handled=False)

        options["authenticator"] = authenticate
        options["auth_required"] = True
        # With TLS from the first byte aiosmtpd does not count the
        # connection as TLS; AUTH is offered once STARTTLS is done.
        options["auth_require_tls"] = bool(args.starttls)

    if args.oauth:
        OAuthSMTP.tokens_file = args.oauth
        options["authenticator"] = lambda *unused: AuthResult(success=False, handled=False)
        options["auth_exclude_mechanism"] = ["LOGIN", "PLAIN"]
        options["auth_required"] = True
        options["auth_require_tls"] = bool(args.starttls)

    port = free_port()
    handler = Handler(args.folder, script, args.delay, shared=args.fork, hang_up=args.hang_up_after_data,
                      mail_reply=args.mail_reply, mail_reply_after=args.mail_reply_after,
                      data_reply=args.data_reply,
                      provider=(args.pec_provider, {a.lower() for a in args.full_box},
                                {a.lower() for a in args.unknown_user}) if args.pec_provider else None)
    if args.fork:
        ssl_context = options.pop("ssl_context", None)
        serve_forking(port, handler, ssl_context, dict(decode_data=False, **options))
        return
    controller_type = OAuthController if args.oauth else Controller
    controller = controller_type(handler, hostname="127.0.0.1", port=port, decode_data=False, **options)
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
