#!/usr/bin/env python3
"""bench/network/run.sh's measurement, run inside tests/gateway_chain/with-gateway.sh:

    measure.py WINE BENCH_EXE ROUNDS MOST [--limits | --smpp]

The chain of the gateway tests, with a network between the proxy and the gateway:
    sender -> tinyproxy (Basic authorization) -> delaying relay (RTT) -> stunnel (TLS)
           -> answering relay (the provider's time to answer) -> smsbox -> bearerbox -> fakesmsc
The relays and stunnel are this script's own; tinyproxy, smsbox, bearerbox, fakesmsc and the
certificates are with-gateway.sh's. Each row sends a text of some SMS to some numbers, ROUNDS
times, with TELVORA.dll (BENCH_EXE under WINE: TELVORA_Send to its end) and with the host's curl
(one process, every request over one connection: each request a "next" of its configuration,
timed from the process's start to its end); the delaying relay counts the connections each send
opened. MOST is the most numbers a message may go to (telvora::maxRecipients).

--limits: only TELVORA.dll, 10 SMS at RTT 300 ms with 150 ms to answer, to more and more
numbers: what the most numbers a message may go to follows from.
--smpp: the sends over SMPP instead (smpp_rows.py).
"""
import asyncio
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from delay_relay import start_relay  # noqa: E402

ANSWER_MS = 150  # a provider that takes its time to answer each request
SEPTETS = 153    # a part of a longer GSM text; one SMS takes up to 160


def text_of(parts):
    """A GSM text (no escapes) of parts SMS, as the library splits it."""
    text = ""
    i = 0
    while len(text) < 1600:
        text += f"part of a benchmark text {i}; "
        i += 1
    return text[:120] if parts == 1 else text[:SEPTETS * (parts - 1) + 100]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class Relays:
    """The relays of one setting, in a thread of their own; what the delaying ones carried:
    the connections they took and the bytes, both ways."""

    def __init__(self):
        self.connections = 0
        self.bytes = 0
        self.servers = []
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()

    def run(self, coroutine):
        return asyncio.run_coroutine_threadsafe(coroutine, self.loop).result()

    def count(self):
        self.connections += 1

    def carried(self, size):
        self.bytes += size

    def delaying(self, target, rtt_ms):
        """A relay to target that delays by half the round trip each way: its port."""
        server = self.run(start_relay(target, rtt_ms / 2, rtt_ms / 2, rtt_ms, self.count,
                                      self.carried))
        self.servers.append(server)
        return server.sockets[0].getsockname()[1]

    def close(self):
        async def shut_down():
            # The servers, then every connection still relayed: a relay left pending when the
            # loop goes prints its complaints at the interpreter's end.
            for server in self.servers:
                server.close()
            relays = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
            for relay in relays:
                relay.cancel()
            await asyncio.gather(*relays, return_exceptions=True)

        self.run(shut_down())
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join()
        self.loop.close()


class Network(Relays):
    """The relays and stunnel of one setting (RTT, time to answer). url: https through stunnel;
    plain_url: http to smsbox, behind the same delays."""

    def __init__(self, scratch, rtt_ms, answer_ms):
        super().__init__()
        smsbox = int(os.environ["GATEWAY_SENDSMS_URL"].split(":")[2].split("/")[0])
        answering = self.run(start_relay(smsbox, 0, answer_ms))
        self.servers.append(answering)
        tls_port = free_port()
        certs = os.path.dirname(os.environ["GATEWAY_CA_PEM"])
        config = os.path.join(scratch, "stunnel.conf")
        with open(config, "w") as f:
            f.write(f"foreground = yes\npid =\ndebug = notice\n"
                    f"output = {scratch}/stunnel.log\n[gateway]\n"
                    f"accept = 127.0.0.1:{tls_port}\n"
                    f"connect = 127.0.0.1:{answering.sockets[0].getsockname()[1]}\n"
                    f"cert = {certs}/localhost.pem\nkey = {certs}/server.key\n")
        self.stunnel = subprocess.Popen(["/usr/bin/stunnel4", config], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if listening(tls_port):
                break
            time.sleep(0.05)
        self.url = f"https://localhost:{self.delaying(tls_port, rtt_ms)}/cgi-bin/sendsms"
        answering_port = answering.sockets[0].getsockname()[1]
        self.plain_url = (f"http://127.0.0.1:{self.delaying(answering_port, rtt_ms)}"
                          "/cgi-bin/sendsms")

    def close(self):
        super().close()
        self.stunnel.terminate()
        self.stunnel.wait()


def numbers(n):
    return [f"+40700000{210 + i}" for i in range(n)]


def ours(network, wine, bench, rounds, count, parts, scratch, url=None, extra=()):
    """TELVORA.dll's times (ms) and statuses, the connections a send opened and the bytes the
    relays carried for it (both ways). url: network.url when not given; extra: network_bench's
    further arguments (--direct, TELVORA.ini settings)."""
    text_file = os.path.join(scratch, "text.txt")
    with open(text_file, "w") as f:
        f.write(text_of(parts))
    before, bytes_before = network.connections, network.bytes
    run = subprocess.run([wine, bench, str(rounds), url or network.url,
                          windows_path(os.environ["GATEWAY_CA_PEM"]), str(count),
                          windows_path(text_file), *extra],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    sends = [line.split() for line in run.stdout.splitlines() if line.strip()]
    times = [float(ms) for ms, _ in sends]
    statuses = [int(status) for _, status in sends]
    done = max(len(sends), 1)
    return (times, statuses, (network.connections - before) / done,
            (network.bytes - bytes_before) / done)


def curl_config(network, count, parts):
    """One "next" for each request: every part to every number, each number's parts in order."""
    env = os.environ
    text = text_of(parts)
    pieces = [text] if parts == 1 else [text[i:i + SEPTETS] for i in range(0, len(text), SEPTETS)]
    assert len(pieces) == parts
    blocks = []
    for number in numbers(count):
        for n, piece in enumerate(pieces, 1):
            headers = [f"X-Kannel-Username: {env['GATEWAY_ACCOUNT_USER']}",
                       f"X-Kannel-Password: {env['GATEWAY_ACCOUNT_PIN']}",
                       f"X-Kannel-From: {env['GATEWAY_ACCOUNT_USER']}",
                       f"X-Kannel-To: {number}",
                       "Content-Type: text/plain; charset=UTF-8", "Expect:"]
            if parts > 1:
                headers += ["X-Kannel-Coding: 0", f"X-Kannel-UDH: 050003A7{parts:02X}{n:02X}"]
            block = [f'url = "{network.url}"',
                     f'proxy = "http://{env["GATEWAY_PROXY"]}"',
                     f'proxy-user = "{env["GATEWAY_PROXY_USER"]}:{env["GATEWAY_PROXY_PASSWORD"]}"',
                     f'cacert = "{env["GATEWAY_CA_PEM"]}"',
                     f'data-binary = "{piece}"', 'output = "/dev/null"',
                     'write-out = "%{http_code}\\n"', "silent"]
            block += [f'header = "{h}"' for h in headers]
            blocks.append("\n".join(block))
    return "\nnext\n".join(blocks) + "\n"


def curl(network, rounds, count, parts, scratch):
    """curl's times (ms, the whole process), whether every answer was 202, the connections."""
    config = os.path.join(scratch, "curl.conf")
    with open(config, "w") as f:
        f.write(curl_config(network, count, parts))
    times, statuses = [], []
    before = network.connections
    for _ in range(rounds):
        start = time.monotonic()
        run = subprocess.run(["curl", "-K", config], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True,
                             env={k: v for k, v in os.environ.items()
                                  if not k.lower().endswith("_proxy")})
        times.append((time.monotonic() - start) * 1000)
        codes = run.stdout.split()
        statuses.append(0 if len(codes) == count * parts and set(codes) == {"202"} else -1)
    return times, statuses, (network.connections - before) / rounds


def line(cells, widths):
    return "  ".join(str(c).rjust(w) for c, w in zip(cells, widths))


def main():
    wine, bench, rounds, most = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    limits = "--limits" in sys.argv
    scratch = tempfile.mkdtemp(prefix="network-bench.")
    if "--smpp" in sys.argv:
        from smpp_rows import smpp_rows
        return smpp_rows(wine, bench, rounds, scratch)
    widths = (6, 8, 18, 10, 7, 5, 10, 7, 6)
    print(line(("RTT ms", "answer", "send", "ours ms", "status", "conn",
                "curl ms", "conn", "x curl"), widths))
    if limits:
        settings = [(300, ANSWER_MS, [(n, 10) for n in (8, 12, 16, 20, 24)], False)]
    else:
        rows = [(1, 1), (8, 3), (8, 10)]
        settings = [(rtt, 0, rows, True) for rtt in (0, 100, 150, 300)]
        settings.append((300, ANSWER_MS, [(1, 1), (8, 10)] + ([(most, 10)] if most != 8 else []),
                         True))
    failed = False
    for rtt, answer, rows, with_curl in settings:
        network = Network(scratch, rtt, answer)
        try:
            for count, parts in rows:
                send = f"{parts} SMS to {count} number{'s' if count > 1 else ''}"
                times, statuses, opened, _ = ours(network, wine, bench, rounds, count, parts,
                                                  scratch)
                ours_ms = statistics.median(times) if times else float("nan")
                ours_status = -1 if -1 in statuses or not statuses else 0
                cells = [rtt, f"{answer} ms", send, f"{ours_ms:.0f}", ours_status,
                         f"{opened:g}"]
                # curl for the rows of the brief only: a send to more numbers takes it minutes
                if with_curl and count <= 8:
                    ctimes, cstatuses, copened = curl(network, rounds, count, parts, scratch)
                    curl_ms = statistics.median(ctimes)
                    cells += [f"{curl_ms:.0f}" + ("" if -1 not in cstatuses else " (failed)"),
                              f"{copened:g}", f"{ours_ms / curl_ms:.2f}"]
                else:
                    cells += ["-", "-", "-"]
                print(line(cells, widths), flush=True)
                failed = failed or ours_status != 0
        finally:
            network.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
