#!/usr/bin/env python3
"""cold_settings.py PORT N: N concurrent GET /api/v1/settings, released together once all are
connected; prints the fastest, median and slowest reply time. Run it against a service just
started in a repository with a long history to see the cost of a cold version cache."""
import socket
import sys
import threading
import time

port, n = int(sys.argv[1]), int(sys.argv[2])
times = [0.0] * n
barrier = threading.Barrier(n)


def one(i):
    s = socket.create_connection(("127.0.0.1", port))
    barrier.wait()
    start = time.monotonic()
    s.sendall(b"GET /api/v1/settings HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while chunk := s.recv(65536):
        data += chunk
    times[i] = time.monotonic() - start
    if not data.startswith(b"HTTP/1.1 200"):
        raise SystemExit(f"unexpected reply: {data[:80]!r}")


threads = [threading.Thread(target=one, args=(i,)) for i in range(n)]
for t in threads:
    t.start()
for t in threads:
    t.join()
times.sort()
print(f"n={n} min={times[0] * 1000:.1f}ms median={times[n // 2] * 1000:.1f}ms "
      f"max={times[-1] * 1000:.1f}ms")
