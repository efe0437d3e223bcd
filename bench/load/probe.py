#!/usr/bin/env python3
"""Several clients request one path back to back for a while; reports every reply's status and
the slowest and median reply times (for routes whose replies may take seconds, where wrk's
figures would mix in its own time limits).

    probe.py HOST PORT PATH CLIENTS SECONDS

Prints one line: "statuses 200=64,400=8 max_ms 15012.4 p50_ms 3.7 requests 72".
"""
import http.client
import sys
import threading
import time

host, port, path, clients = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
seconds = float(sys.argv[5])
results = []  # (status, seconds)
lock = threading.Lock()
barrier = threading.Barrier(clients)


def one():
    start = time.monotonic()
    try:
        conn = http.client.HTTPConnection(host, port, timeout=60)
        conn.request("GET", path, headers={"Connection": "close"})
        status = conn.getresponse().status
        conn.close()
    except OSError:
        status = 0  # no reply at all
    return status, time.monotonic() - start


def client():
    barrier.wait()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        r = one()
        with lock:
            results.append(r)


threads = [threading.Thread(target=client) for _ in range(clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
counts = {}
for status, _ in results:
    counts[status] = counts.get(status, 0) + 1
times = sorted(t for _, t in results)
print("statuses %s max_ms %.1f p50_ms %.1f requests %d" % (
    ",".join("%d=%d" % kv for kv in sorted(counts.items())),
    times[-1] * 1000, times[len(times) // 2] * 1000, len(times)))
