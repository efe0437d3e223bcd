#!/usr/bin/env python3
"""Product translations beside a flood of Google callbacks (docs/performance.md, "Outgoing calls
under a flood").

Starts the service over a MariaDB the caller runs (a database of its own is made there), with
Python stand-ins for Google's token endpoint and for Cloud Translation, signs a user in, and
measures product translations: alone, while 64 callbacks wait on a token endpoint that never
answers, and while 1,200 callbacks meet one that refuses after 0.3 s. Each callback carries the
state cookie that any client can set.

    flood.py BINARY DB_PORT [ROUNDS]     prints one row per phase: ok/total, median, max (ms)
"""
import http.server
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Peer(http.server.BaseHTTPRequestHandler):
    """Google's token endpoint (mode "hang" or "refuse") and Cloud Translation with its
    service-account token exchange, which echoes the text it is sent."""
    mode = "hang"
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/oauth/token":
            if Peer.mode == "hang":
                time.sleep(3600)
            time.sleep(0.3)
            return self.reply(400, {"error": "invalid_grant"})
        if self.path == "/sa/token":
            return self.reply(200, {"access_token": "t", "expires_in": 3600, "token_type": "Bearer"})
        text = json.loads(body)["contents"][0]
        return self.reply(200, {"translations": [{"translatedText": text}]})


def serve(port):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Peer)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()


def sql(db_port, statements, database=""):
    subprocess.run(["mariadb", "--no-defaults", "-h127.0.0.1", f"-P{db_port}", "-uroot",
                    *([database] if database else [])], input=statements.encode(), check=True)


def main():
    binary, db_port = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    work = tempfile.mkdtemp(prefix="norvo-flood-")
    peer = free_port()
    serve(peer)
    subprocess.run(["openssl", "genrsa", "-out", f"{work}/key.pem", "2048"], check=True,
                   capture_output=True)
    with open(f"{work}/sa.json", "w") as f:
        json.dump({"type": "service_account", "client_email": "b@p.iam.example",
                   "private_key": open(f"{work}/key.pem").read(), "private_key_id": "k",
                   "token_uri": f"http://127.0.0.1:{peer}/sa/token"}, f)

    sql(db_port, "DROP DATABASE IF EXISTS norvo_flood; CREATE DATABASE norvo_flood "
                 "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;")
    sql(db_port, open(f"{ROOT}/db/schema.sql").read(), "norvo_flood")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        import crypt
        hashed = crypt.crypt("Password123", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16))
    sql(db_port, open(f"{ROOT}/db/seed.sql").read(), "norvo_flood")
    sql(db_port, f"""
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_keywords, meta_title, name, available_now,
  available_later, delivery_in_stock, delivery_out_stock, `usage`) VALUES
  (3, 1, 1, '<p>A cup</p>', '', 'cup', '', '', '', 'Cup', '', '', '', '', '');
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified,
  created_at, updated_at) VALUES ('flood@shop.test', '{hashed}', 'F', 'L', 1, NOW(6), NOW(6));
""", "norvo_flood")

    port = free_port()
    env = {"PATH": "/usr/bin:/bin", "SERVER_HOST": "127.0.0.1", "SERVER_PORT": str(port),
           "DB_HOST": "127.0.0.1", "DB_PORT": str(db_port), "DB_USER": "root",
           "DB_NAME": "norvo_flood", "AUTH_JWT_SECRET": "flood", "AUTH_JWT_EXPIRATION": "3600",
           "AUTH_REFRESH_EXPIRATION": "3600", "EMAIL_ENABLED": "false",
           "OAUTH_GOOGLE_TOKEN_URL": f"http://127.0.0.1:{peer}/oauth/token",
           "GOOGLE_APPLICATION_CREDENTIALS": f"{work}/sa.json",
           "GOOGLE_CLOUD_PROJECT_ID": "p", "GOOGLE_TRANSLATE_BASE_URL": f"http://127.0.0.1:{peer}"}
    base = f"http://127.0.0.1:{port}"

    def start():
        proc = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                urllib.request.urlopen(base + "/health", timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        login = urllib.request.Request(
            base + "/api/v1/public/auth/login", method="POST",
            data=b'{"email":"flood@shop.test","password":"Password123"}',
            headers={"Content-Type": "application/json"})
        token = json.load(urllib.request.urlopen(login))["access_token"]
        return proc, token

    def translations(token):
        times, ok = [], 0
        for _ in range(rounds):
            req = urllib.request.Request(
                base + "/api/v1/restricted/product-description/translate-product-description"
                "?productID=3&productShopID=1&productFromLangID=1&productToLangID=2",
                headers={"Cookie": f"access_token={token}"})
            began = time.monotonic()
            try:
                ok += urllib.request.urlopen(req, timeout=120).status == 200
            except OSError:
                pass
            times.append((time.monotonic() - began) * 1000)
        return f"{ok}/{rounds}, median {statistics.median(times):.1f} ms, max {max(times):.1f} ms"

    def flood(n):
        held = []
        for _ in range(n):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"GET /api/v1/public/auth/google/callback?state=s&code=x HTTP/1.1\r\n"
                      b"Host: x\r\nCookie: oauth_state=s\r\n\r\n")
            held.append(s)
        return held

    for mode, n in (("hang", 64), ("refuse", 1200)):
        Peer.mode = mode
        proc, token = start()
        print(f"alone ({mode} run): {translations(token)}", flush=True)
        held = flood(n)
        time.sleep(1)
        print(f"beside {n} callbacks, token endpoint {mode}: {translations(token)}", flush=True)
        for s in held:
            s.close()
        proc.kill()
        proc.wait()


if __name__ == "__main__":
    main()
