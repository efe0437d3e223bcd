#!/usr/bin/env python3
"""Opens N keep-alive connections, sends one request on each, then holds them idle.

Prints "ready" once every connection has had its reply, then waits for stdin to close.
"""
import socket
import sys

host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
request = b"GET /health HTTP/1.1\r\nHost: bench\r\n\r\n"
conns = []
for _ in range(count):
    s = socket.create_connection((host, port))
    s.sendall(request)
    conns.append(s)
for s in conns:
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            sys.exit("connection closed early")
        data += chunk
print("ready", flush=True)
sys.stdin.read()
