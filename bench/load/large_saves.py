#!/usr/bin/env python3
"""Clients that save large product texts back to back for a while, each body deeply nested and
well-formed, to load the decoding and checking of saves. Prints one line:
"statuses 400=120 saves 120 body_kb 3994".

    large_saves.py HOST PORT TOKEN CLIENTS SECONDS SHAPE

SHAPE "whole": one description of 3.9 MB (decoded, then refused as longer than its column);
"columns": the three XHTML fields at their column's 65,535 bytes each (decoded, checked, saved).
"""
import http.client
import json
import sys
import threading
import time

host, port, token = sys.argv[1], int(sys.argv[2]), sys.argv[3]
clients, seconds, shape = int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]


def nested(size):
    """Well-formed XHTML of about `size` bytes: spans nested as deep as the tokenizer meets in
    pasted mark-up, with text in each."""
    unit_open, unit_close, depth = "<span class='c'>x", "</span>", 500
    block = unit_open * depth + unit_close * depth
    return "<div>" + block * max(1, (size - 11) // len(block)) + "</div>"


if shape == "whole":
    fields = {"description": nested(3_900_000)}
else:
    text = nested(65_000)
    fields = {"description": text, "description_short": text, "usage": text}
body = json.dumps(fields).encode()
path = "/api/v1/restricted/product-description/save-product-description?productID=900001&productShopID=1&productLangID=1"
headers = {"Content-Type": "application/json", "Cookie": "access_token=" + token}
counts, lock = {}, threading.Lock()
barrier = threading.Barrier(clients)


def client():
    conn = http.client.HTTPConnection(host, port, timeout=120)
    barrier.wait()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            conn.request("POST", path, body=body, headers=headers)
            r = conn.getresponse()
            r.read()
            status = r.status
        except OSError:
            status = 0
            conn = http.client.HTTPConnection(host, port, timeout=120)
        with lock:
            counts[status] = counts.get(status, 0) + 1


threads = [threading.Thread(target=client) for _ in range(clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("statuses %s saves %d body_kb %d" % (",".join("%d=%d" % kv for kv in sorted(counts.items())),
                                           sum(counts.values()), len(body) // 1000))
