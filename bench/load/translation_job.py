#!/usr/bin/env python3
"""Starts a translation job of products 1..N of shop 1 from language 1 into LANG, polls it until
it ends, samples the service's RSS meanwhile, and prints one line:
"1000 products in 12.3 s: 81.3/s, done 1000 failed 0, sent 2.1 MB, RSS 40-42 MB".

    translation_job.py HOST PORT TOKEN LANG N PID
"""
import http.client
import json
import sys
import time

host, port, token, lang, n, pid = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
headers = {"Content-Type": "application/json", "Authorization": "Bearer " + token}
conn = http.client.HTTPConnection(host, port, timeout=60)


def call(method, path, body=None):
    conn.request(method, "/api/v1/restricted/translation-jobs" + path,
                 body=json.dumps(body) if body is not None else None, headers=headers)
    r = conn.getresponse()
    data = r.read()
    if r.status not in (200, 201):
        sys.exit(f"{method} {path}: {r.status} {data[:200]!r}")
    return json.loads(data)


def rss_mb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


request = {"shopID": 1, "fromLangID": 1, "toLangID": lang, "scope": "list",
           "productIDs": list(range(1, n + 1))}
t0 = time.monotonic()
job = call("POST", "/start", request)["job"]
samples = []
while job["state"] not in ("finished", "cancelled"):
    time.sleep(0.2)
    samples.append(rss_mb())
    job = call("GET", f"/job?id={job['id']}")["job"]
elapsed = time.monotonic() - t0
rss = f"RSS {min(samples):.0f}-{max(samples):.0f} MB" if samples else "RSS -"
print(f"{job['done']} products in {elapsed:.1f} s: {job['done'] / elapsed:.1f}/s, done {job['done']} "
      f"failed {job['failed']}, sent {job['charactersSent'] / 1e6:.1f} M characters, "
      f"from memory {job['charactersFromMemory'] / 1e6:.1f} M, {rss}")
