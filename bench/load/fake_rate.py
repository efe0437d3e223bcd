#!/usr/bin/env python3
"""The fake Cloud Translation's own rate: CLIENTS clients posting translateText back to back for
SECONDS, each call carrying about 2 kB, with a token the fake issued for a signed assertion of
the service account. Prints "81.3/s (200=406)".

    fake_rate.py BASE_URL CREDENTIALS CLIENTS SECONDS
"""
import base64
import subprocess
import tempfile
import http.client
import json
import sys
import threading
import time
import urllib.parse

base, credentials, clients, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
url = urllib.parse.urlparse(base)
body = json.dumps({"parent": "projects/bench/locations/global", "targetLanguageCode": "de",
                   "mimeType": "text/html",
                   "contents": ["<p>Product keeps <b>tea</b> warm for <a>hours</a>.</p>" * 36]})
counts, lock = {}, threading.Lock()


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def token():
    account = json.load(open(credentials))
    now = int(time.time())
    claims = {"iss": account["client_email"], "aud": account["token_uri"], "iat": now,
              "exp": now + 3600, "scope": "https://www.googleapis.com/auth/cloud-translation"}
    signing = b64(json.dumps({"alg": "RS256", "typ": "JWT"}).encode()) + "." + b64(json.dumps(claims).encode())
    with tempfile.NamedTemporaryFile("w", suffix=".pem") as key:
        key.write(account["private_key"])
        key.flush()
        signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key.name],
                                   input=signing.encode(), capture_output=True, check=True).stdout
    form = urllib.parse.urlencode({"grant_type": "urn:ietf:params:oauth:grant-type:jwt-bearer",
                                   "assertion": signing + "." + b64(signature)})
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    conn.request("POST", "/token", body=form,
                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    return json.loads(conn.getresponse().read())["access_token"]


bearer = "Bearer " + token()


def client():
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        conn.request("POST", "/v3/projects/bench/locations/global:translateText", body=body,
                     headers={"Content-Type": "application/json", "Authorization": bearer})
        r = conn.getresponse()
        r.read()
        with lock:
            counts[r.status] = counts.get(r.status, 0) + 1


threads = [threading.Thread(target=client) for _ in range(clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
total = sum(counts.values())
print(f"{total / seconds:.1f}/s ({' '.join(f'{k}={v}' for k, v in sorted(counts.items()))})")
