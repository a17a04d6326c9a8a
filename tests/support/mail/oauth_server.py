#!/usr/bin/python3
"""An OAuth2 authorization server for the tests, on 127.0.0.1 at a free port.

  GET  /authorize  the user's consent, given at once: redirects to
                   redirect_uri with a code and the request's state (an
                   unknown client id gets an error page, as providers do)
  POST /token      grant_type=authorization_code: checks the code, the
                   client id, the redirect URI of the same authorization and
                   the PKCE verifier (S256); grant_type=refresh_token: the
                   refresh token must be one it gave and not revoked. Every
                   answer gives a new access token and a new refresh token
                   (the old one is no longer accepted: rotation)
  POST /introspect token=...: {"active": true, "username": USER} for an
                   access token it gave that has not expired (RFC 7662),
                   for dovecot's oauth2 passdb

Writes the access tokens it gave to FOLDER/tokens.json ({token: {"user":
USER, "expired": bool}}), which the tests' SMTP server reads, and each
token request's grant type to FOLDER/requests (one a line). A refresh
token listed in FOLDER/revoked is refused with invalid_grant. Prints
"READY <port>" when it listens and stops when its standard input closes.
A refresh token given in OAUTH_TEST_REFRESH_TOKEN is known from the start,
as after an earlier sign-in.

  --client-id ID       the one application it knows
  --user USER          whom its tokens are for
  --deny               the user refuses consent: error=access_denied
  --wrong-state        redirects with a state other than the one asked
  --expired-first      the first access token it gives is already expired
                       for the mail server, though it says 3600 seconds
"""
import argparse
import base64
import hashlib
import json
import os
import secrets
import socket
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.codes = {}  # code -> (client_id, redirect_uri, challenge)
        self.refresh_tokens = set()
        self.tokens = {}
        self.given = 0

    def revoked(self):
        try:
            with open(os.path.join(self.args.folder, "revoked")) as f:
                return set(line.strip() for line in f if line.strip())
        except FileNotFoundError:
            return set()

    def issue(self, grant):
        access = secrets.token_urlsafe(24)
        refresh = secrets.token_urlsafe(24)
        self.given += 1
        self.tokens[access] = {"user": self.args.user,
                               "expired": self.args.expired_first and self.given == 1}
        self.refresh_tokens.add(refresh)
        path = os.path.join(self.args.folder, "tokens.json")
        with open(path + ".tmp", "w") as f:
            json.dump(self.tokens, f)
        os.rename(path + ".tmp", path)
        with open(os.path.join(self.args.folder, "requests"), "a") as f:
            f.write(grant + "\n")
        return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
                "expires_in": 3600}


def make_handler(state):
    args = state.args

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def reply(self, status, body, content_type="application/json", headers=()):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def refuse(self, error, description=""):
            self.reply(400, json.dumps({"error": error, "error_description": description}))

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path != "/authorize":
                return self.reply(404, "", "text/plain")
            q = dict(urllib.parse.parse_qsl(url.query))
            redirect = q.get("redirect_uri", "")
            if q.get("client_id") != args.client_id:
                return self.reply(400, "unknown application", "text/plain")
            if not redirect.startswith("http://127.0.0.1:"):
                return self.reply(400, "redirect_uri not allowed", "text/plain")
            answer = {"state": q.get("state", "")}
            if args.wrong_state:
                answer["state"] = "not-" + answer["state"]
            if args.deny:
                answer.update(error="access_denied", error_description="The user refused")
            elif q.get("response_type") != "code" or q.get("code_challenge_method") != "S256" \
                    or not q.get("code_challenge"):
                answer.update(error="invalid_request", error_description="PKCE S256 required")
            else:
                code = secrets.token_urlsafe(16)
                with state.lock:
                    state.codes[code] = (q["client_id"], redirect, q["code_challenge"])
                answer["code"] = code
            self.reply(302, "", "text/plain",
                       [("Location", redirect + "?" + urllib.parse.urlencode(answer))])

        def do_POST(self):
            path = urllib.parse.urlsplit(self.path).path
            length = int(self.headers.get("Content-Length", "0"))
            form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
            if path == "/introspect":
                with state.lock:
                    known = state.tokens.get(form.get("token", ""))
                active = bool(known) and not known["expired"]
                return self.reply(200, json.dumps({"active": active, "username": args.user} if active
                                                  else {"active": False}))
            if path != "/token":
                return self.reply(404, "", "text/plain")
            if form.get("client_id") != args.client_id:
                return self.refuse("invalid_client", "Unknown application")
            grant = form.get("grant_type")
            with state.lock:
                if grant == "authorization_code":
                    known = state.codes.pop(form.get("code", ""), None)
                    if not known:
                        return self.refuse("invalid_grant", "Unknown or used code")
                    client, redirect, challenge = known
                    if form.get("redirect_uri") != redirect:
                        return self.refuse("invalid_grant", "redirect_uri differs")
                    digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
                    if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != challenge:
                        return self.refuse("invalid_grant", "PKCE verifier does not match")
                elif grant == "refresh_token":
                    token = form.get("refresh_token", "")
                    if token not in state.refresh_tokens or token in state.revoked():
                        return self.refuse("invalid_grant", "Token has been revoked")
                    state.refresh_tokens.discard(token)
                else:
                    return self.refuse("unsupported_grant_type")
                self.reply(200, json.dumps(state.issue(grant)))

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--deny", action="store_true")
    parser.add_argument("--wrong-state", action="store_true")
    parser.add_argument("--expired-first", action="store_true")
    args = parser.parse_args()
    state = State(args)
    # A refresh token it knows from the start, as after an earlier sign-in.
    if os.environ.get("OAUTH_TEST_REFRESH_TOKEN"):
        state.refresh_tokens.add(os.environ["OAUTH_TEST_REFRESH_TOKEN"])
    port = free_port()
    server = ThreadingHTTPServer(("127.0.0.1", port), make_handler(state))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % port, flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
