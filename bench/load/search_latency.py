#!/usr/bin/env python3
"""Times product searches one after another on one kept-alive connection, for several kinds of
q, and prints one line per kind: "q=mug count=5000 median_ms 3.1 max_ms 4.0 (50 requests)".

    search_latency.py HOST PORT TOKEN REQUESTS
"""
import http.client
import json
import sys
import time
import urllib.parse

host, port, token, n = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
conn = http.client.HTTPConnection(host, port, timeout=30)
headers = {"Cookie": "access_token=" + token}
for q in ["", "mug", "MUG 4711", "54321", "%", "no such name", ""]:
    times, count = [], None
    for i in range(n):
        offset = 0 if q else (i * 20) % 99_980  # an empty q also pages through the table
        target = ("/api/v1/restricted/product-description/search?productShopID=1&productLangID=1"
                  "&q=%s&limit=20&offset=%d" % (urllib.parse.quote(q), offset))
        start = time.monotonic()
        conn.request("GET", target, headers=headers)
        r = conn.getresponse()
        data = r.read()
        times.append((time.monotonic() - start) * 1000)
        if r.status != 200:
            sys.exit("search %r answered %d: %s" % (q, r.status, data[:200]))
        count = json.loads(data)["count"]
    times.sort()
    print("q=%r count=%d median_ms %.1f max_ms %.1f (%d requests)" % (
        q, count, times[len(times) // 2], times[-1], n))
