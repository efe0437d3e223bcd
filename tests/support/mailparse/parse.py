"""Reads one e-mail (a file, as it went into DATA before transparency) with the standard
library's parser and its default policy, and prints what the tests look at as JSON."""

import email
import email.policy
import json
import sys


def text(part):
    # Line ends as a reader shows them: the parser keeps the CR LF of parts sent as they are.
    return part.get_content().replace("\r\n", "\n")


raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
head = raw.split(b"\r\n\r\n", 1)[0]
unbroken = raw.replace(b"\r\n", b"")
parts = [part for part in msg.walk() if not part.is_multipart()]
plain = msg.get_body(preferencelist=("plain",))
html = msg.get_body(preferencelist=("html",))
json.dump({
    "headers": [[k, str(v)] for k, v in msg.items()],
    "header_ascii": all(b < 0x80 for b in head),
    "crlf_only": b"\n" not in unbroken and b"\r" not in unbroken,
    "longest_line": max(len(line) for line in raw.split(b"\r\n")),
    "content_type": msg.get_content_type(),
    "defects": [type(d).__name__ for part in msg.walk() for d in part.defects],
    "parts": [{
        "type": part.get_content_type(),
        "charset": part.get_content_charset() or "",
        "encoding": part["Content-Transfer-Encoding"] or "",
        "content": text(part),
    } for part in parts],
    "plain": text(plain) if plain is not None and plain.get_content_type() == "text/plain" else None,
    "html": text(html) if html is not None else None,
}, sys.stdout)
