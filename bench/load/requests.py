#!/usr/bin/env python3
"""A fixed number of requests of one path, spread over several kept-alive connections, one after
another on each (for counting what the service does per request, not for rates).

    requests.py HOST PORT PATH CONNECTIONS REQUESTS [HEADER: VALUE]...

Prints one line: "statuses 200=2000"; exits 1 when any reply was not 200.
"""
import http.client
import sys
import threading

host, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
connections, total = int(sys.argv[4]), int(sys.argv[5])
headers = dict(h.split(": ", 1) for h in sys.argv[6:])
counts = {}
lock = threading.Lock()


def client(n):
    conn = http.client.HTTPConnection(host, port, timeout=60)
    for _ in range(n):
        conn.request("GET", path, headers=headers)
        reply = conn.getresponse()
        reply.read()
        with lock:
            counts[reply.status] = counts.get(reply.status, 0) + 1
    conn.close()


threads = [threading.Thread(target=client, args=(total // connections,)) for _ in range(connections)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("statuses " + ",".join("%d=%d" % kv for kv in sorted(counts.items())))
sys.exit(0 if set(counts) == {200} else 1)
