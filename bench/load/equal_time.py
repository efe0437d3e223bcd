#!/usr/bin/env python3
"""Equal-time sign-in: the medians of N sign-ins for unknown addresses and N for known ones with a
wrong password, interleaved, each from a client address of its own (X-Forwarded-For through a
trusted proxy) so that no limit is reached. Prints "unknown_ms known_ms ratio"."""
import http.client
import json
import statistics
import sys
import time

port, n = int(sys.argv[1]), int(sys.argv[2])
conn = http.client.HTTPConnection("127.0.0.1", port)


def sign_in(email, client):
    body = json.dumps({"email": email, "password": "NotThePassword1"})
    start = time.perf_counter()
    conn.request("POST", "/api/v1/public/auth/login", body,
                 {"Content-Type": "application/json", "X-Forwarded-For": client})
    reply = conn.getresponse()
    reply.read()
    took = (time.perf_counter() - start) * 1000
    if reply.status != 401:
        sys.exit(f"unexpected status {reply.status} for {email}")
    return took


unknown, known = [], []
for i in range(n):
    unknown.append(sign_in(f"nobody{i}@shop.test", f"10.200.{i // 256}.{i % 256}"))
    known.append(sign_in(f"user{i + 1}@shop.test", f"10.201.{i // 256}.{i % 256}"))
u, k = statistics.median(unknown), statistics.median(known)
print(f"{u:.2f} {k:.2f} {u / k:.3f}")
