#!/usr/bin/env python3
"""A gateway that keeps its connections open (HTTP/1.1 keep-alive) and closes them right after
an answer, in the way that the request's address asks, over plain http and over https:

    closing_gateway.py HTTP_PORT HTTPS_PORT CERTIFICATE KEY LOG

A request whose path holds /close-after/N/HOW/TOKEN is answered 202, and the connection is
closed at once after its Nth answer, HOW:
    fin           a bare FIN (over https with no close_notify before it)
    close_notify  over https, TLS's close_notify, then a FIN
    rst           a reset (SO_LINGER 0), with no close_notify
Every request it takes is one line of LOG, written before its answer:
    TOKEN NUMBER PART CONNECTION
(PART from the X-Kannel-UDH header's last byte, 1 for a text of one SMS; CONNECTION counts the
connections that it took since it started.)
"""
import itertools
import re
import socket
import ssl
import struct
import sys
import threading

ANSWER = (b"HTTP/1.1 202 Accepted\r\nContent-Type: text/plain\r\nContent-Length: 24\r\n\r\n"
          b"0: Accepted for delivery")

log_lock = threading.Lock()
connection_numbers = itertools.count(1)


def read_request(conn, pending):
    """One request (head and body) off conn; (head, rest) or None when the client closed."""
    while b"\r\n\r\n" not in pending:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        pending += chunk
    head, _, rest = pending.partition(b"\r\n\r\n")
    length = re.search(rb"\r\nContent-Length:\s*(\d+)", head, re.I)
    wanted = int(length.group(1)) if length else 0
    while len(rest) < wanted:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        rest += chunk
    return head.decode("latin-1"), rest[wanted:]


def header(head, name):
    found = re.search(r"\r\n" + name + r":\s*([^\r]*)", head, re.I)
    return found.group(1).strip() if found else ""


def prepare_close(conn, how):
    """Set up before the answer goes, so that the close follows it at once: a FIN (and a
    close_notify before it) leaves with the answer's last bytes (TCP_CORK holds them until the
    FIN); a reset drops what is still queued, so the answer goes at once (no Nagle delay behind
    unacknowledged bytes such as TLS session tickets)."""
    if how == "rst":
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)


def close(conn, how):
    if how == "close_notify" and isinstance(conn, ssl.SSLSocket):
        conn.settimeout(0)  # send close_notify, do not wait for the client's
        try:
            conn.unwrap()
        except (ssl.SSLError, OSError):
            pass
    if how != "rst":  # the socket's own shutdown, which bypasses TLS
        try:
            socket.socket.shutdown(conn, socket.SHUT_WR)
        except OSError:
            pass
    conn.close()


def converse(conn, context, log):
    number = next(connection_numbers)
    try:
        if context:
            conn = context.wrap_socket(conn, server_side=True)
        pending = b""
        for answered in itertools.count(1):
            request = read_request(conn, pending)
            if request is None:
                break
            head, pending = request
            asked = re.search(r"/close-after/(\d+)/(\w+)/(\w+)", head.split("\r\n", 1)[0])
            udh = header(head, "X-Kannel-UDH")
            part = int(udh[-2:], 16) if len(udh) >= 12 else 1
            token = asked.group(3) if asked else "-"
            with log_lock:
                log.write(f"{token} {header(head, 'X-Kannel-To')} {part} {number}\n")
                log.flush()
            closing = asked and answered == int(asked.group(1))
            if closing:
                prepare_close(conn, asked.group(2))
            conn.sendall(ANSWER)
            if closing:
                close(conn, asked.group(2))
                return
    except (ssl.SSLError, OSError):
        pass
    conn.close()


def listen(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    return listener


def serve(listener, context, log):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=converse, args=(conn, context, log), daemon=True).start()


def main():
    http_port, https_port, certificate, key, log_path = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    log = open(log_path, "a", encoding="utf-8")
    plain, secure = listen(int(http_port)), listen(int(https_port))
    threading.Thread(target=serve, args=(plain, None, log), daemon=True).start()
    serve(secure, context, log)


if __name__ == "__main__":
    main()
