#!/usr/bin/env python3
"""The durable e-mail queue (docs/performance.md, "E-mail queue").

Starts the service over a MariaDB the caller runs (a database of its own is made there) beside an
SMTP stand-in (asyncio, in this process) that counts the messages it accepts and the CPU time it
spends, and measures, in one run:

  * messages per second from the queue to the stand-in, with one and with two instances: the
    queue is filled by an instance whose SMTP server is away (reset e-mails of as many accounts),
    that instance is stopped, and then one or two instances start with the stand-in reachable; the
    rate is the messages over the time from the first to the last accepted;
  * the same drain through the in-memory queue (EMAIL_QUEUE_ENABLED=false; its 512 places bound
    the batch), the yardstick of the SMTP exchanges alone;
  * what the queue adds to `register`: registrations one after another, alternating between an
    instance with the durable queue and one with the in-memory queue (same database, same
    stand-in), so that both see the same machine; the medians and their difference.

Every reply's status is checked; a run with an unexpected status stops with an error.

    email_queue.py BINARY DB_PORT [MESSAGES] [REGISTRATIONS]
"""
import asyncio
import http.client
import json
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KEY = "5a" * 32
DB = "norvo_email_bench"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    """An SMTP server that accepts every message (EHLO with AUTH, any PLAIN login)."""

    def __init__(self, port):
        self.port, self.times, self.loop = port, [], None

    async def session(self, reader, writer):
        writer.write(b"220 sink\r\n")
        try:
            while True:
                line = await reader.readline()
                if not line:
                    break
                verb = line[:4].upper()
                if verb == b"EHLO":
                    writer.write(b"250-sink\r\n250 AUTH PLAIN\r\n")
                elif verb == b"DATA":
                    writer.write(b"354 go on\r\n")
                    await reader.readuntil(b"\r\n.\r\n")
                    self.times.append(time.monotonic())
                    writer.write(b"250 queued\r\n")
                elif verb == b"QUIT":
                    writer.write(b"221 bye\r\n")
                    await writer.drain()
                    break
                elif verb == b"AUTH":
                    writer.write(b"235 ok\r\n")
                else:
                    writer.write(b"250 ok\r\n")
                await writer.drain()
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        writer.close()

    def start(self):
        ready = threading.Event()

        def run():
            self.loop = asyncio.new_event_loop()
            server = self.loop.run_until_complete(
                asyncio.start_server(self.session, "127.0.0.1", self.port, backlog=1024))
            ready.set()
            self.loop.run_until_complete(server.serve_forever())

        threading.Thread(target=run, daemon=True).start()
        ready.wait()

    def wait(self, n, limit=300):
        until = time.monotonic() + limit
        while len(self.times) < n and time.monotonic() < until:
            time.sleep(0.02)
        if len(self.times) < n:
            raise SystemExit(f"the stand-in got {len(self.times)} of {n} messages")


def cpu_seconds():
    # The stand-in runs in this process's threads; the client's own work is small beside it.
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def sql(db_port, statements, database=DB):
    out = subprocess.run(["mariadb", "--no-defaults", "-h127.0.0.1", f"-P{db_port}", "-uroot",
                          "-N", "-B", *([database] if database else [])],
                         input=statements.encode(), check=True, capture_output=True)
    return out.stdout.decode().strip()


class Instance:
    def __init__(self, binary, work, db_port, smtp_port, durable=True, extra=None):
        self.port = free_port()
        env = {"PATH": "/usr/bin:/bin", "SERVER_HOST": "127.0.0.1", "SERVER_PORT": str(self.port),
               "DB_HOST": "127.0.0.1", "DB_PORT": str(db_port), "DB_USER": "root", "DB_NAME": DB,
               "AUTH_JWT_SECRET": "bench", "AUTH_JWT_EXPIRATION": "900",
               "AUTH_REFRESH_EXPIRATION": "3600", "APP_BASE_URL": "https://front.test",
               "EMAIL_ENABLED": "true", "EMAIL_SMTP_HOST": "127.0.0.1",
               "EMAIL_SMTP_PORT": str(smtp_port), "EMAIL_FROM": "shop@shop.test",
               "EMAIL_ADMIN": "", "EMAIL_QUEUE_ENABLED": "true" if durable else "false",
               "EMAIL_QUEUE_KEY": KEY, "EMAIL_QUEUE_LIMIT": "1000000",
               "EMAIL_QUEUE_ATTEMPTS": "1000000", "EMAIL_QUEUE_RETRY_SECONDS": "0",
               "EMAIL_QUEUE_RETRY_MAX_SECONDS": "0",
               "GOOGLE_APPLICATION_CREDENTIALS": f"{work}/sa.json"}
        for name in ("PAIR_LIMIT", "ADDRESS_LIMIT", "CLIENT_FAILURES", "CLIENT_REQUESTS",
                     "GOOGLE_CALLBACKS"):
            env[f"AUTH_THROTTLE_{name}"] = "100000000"
        env.update(extra or {})
        self.log = open(f"{work}/norvo-{self.port}.log", "w")
        self.proc = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.log)
        for _ in range(400):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("the service did not start")

    def post(self, path, body, conn=None):
        own = conn is None
        conn = conn or http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        conn.request("POST", "/api/v1/public/auth" + path, json.dumps(body),
                     {"Content-Type": "application/json"})
        reply = conn.getresponse()
        reply.read()
        if own:
            conn.close()
        return reply.status

    def stop(self):
        self.proc.terminate()
        self.proc.wait(60)


def forgot_all(instance, first, n, expect_status=200):
    """forgot-password for accounts first..first+n-1 over 8 kept-alive connections."""
    errors = []

    def run(part):
        conn = http.client.HTTPConnection("127.0.0.1", instance.port, timeout=60)
        for i in range(first + part, first + n, 8):
            status = instance.post("/forgot-password", {"email": f"b{i}@shop.test"}, conn)
            if status != expect_status:
                errors.append(status)
        conn.close()

    threads = [threading.Thread(target=run, args=(p,)) for p in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise SystemExit(f"forgot-password answered {errors[:5]}")


def queued(db_port):
    return int(sql(db_port, "SELECT COUNT(*) FROM norvo_email_queue WHERE state = 'queued'"))


def drain(sink, n, start):
    """Starts what sends (start()), waits for n more messages; messages/s, stand-in CPU share."""
    before = len(sink.times)
    cpu = cpu_seconds()
    started = start()
    sink.wait(before + n)
    times = sink.times[before:before + n]
    elapsed = times[-1] - times[0]
    share = (cpu_seconds() - cpu) / (time.monotonic() - times[0] + 1e-9)
    return n / elapsed, share, started


def main():
    binary, db_port = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    messages = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    registrations = int(sys.argv[4]) if len(sys.argv) > 4 else 150
    work = tempfile.mkdtemp(prefix="norvo-email-bench-")
    subprocess.run(["bash", "-c", f"source '{ROOT}/scripts/lib/service_account.sh' && "
                                  f"write_service_account '{work}/sa.json'"], check=True)
    sql(db_port, f"DROP DATABASE IF EXISTS {DB}; CREATE DATABASE {DB} "
                 "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;", "")
    sql(db_port, open(f"{ROOT}/db/schema.sql").read())
    sql(db_port, open(f"{ROOT}/db/seed.sql").read())
    accounts = 2 * messages + 512
    # Verified accounts with any bcrypt hash: forgot-password never checks it.
    sql(db_port, f"""
INSERT INTO norvo_customers (email, password, first_name, last_name, email_verified, created_at,
  updated_at)
SELECT CONCAT('b', seq, '@shop.test'), '$2b$10$abcdefghijklmnopqrstuu5Rj9n0K1n1gZ7qRkJjGqk6oS1r1O9a',
  'B', 'L', 1, NOW(6), NOW(6) FROM seq_0_to_{accounts - 1};""")
    sink_port, away = free_port(), free_port()
    sink = Sink(sink_port)
    sink.start()

    rows = []
    # The in-memory queue: 500 reset e-mails as fast as the requests come (the yardstick).
    memory = Instance(binary, work, db_port, sink_port, durable=False)
    rate, share, _ = drain(sink, 500, lambda: forgot_all(memory, 2 * messages, 500))
    rows.append(("in-memory queue, 1 instance (yardstick)", 500, rate, share))
    memory.stop()

    for count, first in ((1, 0), (2, messages)):
        # Nothing listens at `away`: each message fails once and waits an hour.
        filler = Instance(binary, work, db_port, away,
                          extra={"EMAIL_QUEUE_RETRY_SECONDS": "3600",
                                 "EMAIL_QUEUE_RETRY_MAX_SECONDS": "3600"})
        # In batches within the 512 places of the background step that stores each message.
        for batch in range(first, first + messages, 400):
            forgot_all(filler, batch, min(400, first + messages - batch))
            until = time.monotonic() + 120
            while queued(db_port) < min(batch + 400 - first, messages) and \
                    time.monotonic() < until:
                time.sleep(0.05)
        filler.stop()
        if queued(db_port) != messages:
            raise SystemExit(f"{queued(db_port)} of {messages} messages queued; see {filler.log.name}")
        sql(db_port, "UPDATE norvo_email_queue SET next_attempt_at = NOW(6), attempts = 0 "
                     "WHERE state = 'queued'")
        rate, share, started = drain(
            sink, messages, lambda: [Instance(binary, work, db_port, sink_port)
                                     for _ in range(count)])
        rows.append((f"durable queue, {count} instance{'s' if count > 1 else ''}", messages, rate,
                     share))
        for instance in started:
            instance.stop()

    print("| Through the queue to the SMTP stand-in | Messages | Messages/s | Stand-in CPU |")
    print("|---|---|---|---|")
    for name, n, rate, share in rows:
        print(f"| {name} | {n:,} | {rate:,.0f} | {share:.0%} of a core |")

    # register: alternating between the two kinds of queue, one request at a time.
    durable = Instance(binary, work, db_port, sink_port)
    memory = Instance(binary, work, db_port, sink_port, durable=False)
    took = {"durable": [], "memory": []}
    for i in range(2 * registrations):
        kind, instance = ("durable", durable) if i % 2 else ("memory", memory)
        body = {"email": f"r{i}@shop.test", "password": "Password123",
                "confirm_password": "Password123", "first_name": "R", "last_name": "L",
                "lang": "en"}
        start = time.perf_counter()
        status = instance.post("/register", body)
        took[kind].append(time.perf_counter() - start)
        if status != 201:
            raise SystemExit(f"register answered {status}")
    durable.stop()
    memory.stop()
    med = {k: statistics.median(v) * 1000 for k, v in took.items()}
    print()
    print("| `POST /register`, one at a time, alternating | Requests | Median | p90 |")
    print("|---|---|---|---|")
    for kind, name in (("memory", "in-memory queue"), ("durable", "durable queue")):
        p90 = statistics.quantiles(took[kind], n=10)[-1] * 1000
        print(f"| {name} | {len(took[kind])} | {med[kind]:.2f} ms | {p90:.2f} ms |")
    print(f"| difference of the medians | | {med['durable'] - med['memory']:+.2f} ms | |")


if __name__ == "__main__":
    main()
