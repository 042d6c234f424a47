"""measure.py --smpp: TELVORA.dll's sends over SMPP through the same delaying relay as the HTTP
rows, between the library and the test SMSC (tests/gateway_chain/smsc/smsc.js):
    sender -> delaying relay (RTT) -> the SMSC, over TCP (smpp) or TLS (smpps)
    sender -> tinyproxy (CONNECT, Basic authorization) -> delaying relay -> the SMSC (TLS)
The SMSC answers each submit_sm 150 ms after it came where a row says so (its scenario
late:150, picked by the bind's system_type).

Each row prints the median of ROUNDS sends, the floor, its target, the connections a send
opened and the bytes the relay carried for it (both ways) per SMS, against the HTTP send's of
the same message through the same relay (http directly for smpp, https through the proxy for
smpps), and, below it, what the SMSC's log shows of the median send: how the submit_sm came
(in bursts, one a window's round trip), how many were in flight, how long the library took to
send the next one after an answer. The floor (floor_ms) leaves out the unbind's round trip at
the end. A row over its target says so; no row fails for its time (a send that does not end 0
does).
"""
import json
import math
import os
import statistics
from datetime import datetime

from measure import Network, Relays, curl, line, ours

RTT_MS = 300
ANSWER_MS = 150


class SmscNetwork(Relays):
    """Delaying relays in front of the test SMSC's TCP and TLS ports."""

    def __init__(self, rtt_ms):
        super().__init__()
        tcp = int(os.environ["GATEWAY_SMPP_URL"].rsplit(":", 1)[1])
        tls = int(os.environ["GATEWAY_SMPPS_URL"].rsplit(":", 1)[1])
        self.urls = {"smpp": f"smpp://127.0.0.1:{self.delaying(tcp, rtt_ms)}",
                     "smpps": f"smpps://localhost:{self.delaying(tls, rtt_ms)}"}


# (name, scheme, through the proxy)
WAYS = [("smpp", "smpp", False), ("smpps", "smpps", False), ("smpps, proxy", "smpps", True)]

# (numbers, SMS, time to answer, window, target in ms: None for curl's https time)
SENDS = [(16, 10, ANSWER_MS, 10, 10000), (16, 10, ANSWER_MS, 20, 6000), (1, 3, 0, 10, None)]


def floor_ms(scheme, count, parts, answer, window):
    """The network's own time for a send: the set-up's round trips (the TCP handshake, which
    through the proxy is the proxy's own and stands for its CONNECT; TLS 1.2's two; the bind),
    then a round trip and the answer time for each window's worth of submit_sm."""
    set_up = 1 + (2 if scheme == "smpps" else 0) + 1
    return set_up * RTT_MS + math.ceil(count * parts / window) * (RTT_MS + answer)


def smsc_log_from(offset):
    """The SMSC's log lines written since offset, by connection: those of the connections that
    began since (the last send before may still be closing)."""
    with open(os.environ["GATEWAY_SMPP_LOG"]) as f:
        f.seek(offset)
        text = f.read()
    connections = {}
    for entry in text.splitlines(keepends=True):
        if not entry.endswith("\n"):
            break
        entry = json.loads(entry)
        if entry.get("conn") is None:
            continue
        when = datetime.fromisoformat(entry["time"].replace("Z", "+00:00"))
        entry["ms"] = when.timestamp() * 1000
        connections.setdefault(entry["conn"], []).append(entry)
    return [entries for _, entries in sorted(connections.items())
            if entries[0].get("event") == "connect"]


def runs(sizes):
    """[10, 10, 6] -> "2x10, 1x6"."""
    out = []
    for size in sizes:
        if out and out[-1][1] == size:
            out[-1][0] += 1
        else:
            out.append([1, size])
    return ", ".join(f"{n}x{size}" for n, size in out)


def most_at_once(intervals):
    events = sorted([(start, 1) for start, _ in intervals] + [(end, -1) for _, end in intervals])
    most = now = 0
    for _, step in events:
        now += step
        most = max(most, now)
    return most


def what_the_smsc_saw(entries):
    """One line on a send's connection, from the SMSC's times. The relay's delays are fixed,
    so the library sent a PDU half a round trip before the SMSC got it, and got the SMSC's half
    a round trip after it went."""
    half = RTT_MS / 2

    def times(direction, command):
        return [e["ms"] for e in entries if e.get("dir") == direction and e["command"] == command]

    came, went = times("in", "submit_sm"), times("out", "submit_sm_resp")
    bind_resp, unbind = times("out", "bind_transceiver_resp"), times("in", "unbind")
    if not came or len(came) != len(went) or not bind_resp:
        return f"smsc: {len(came)} submit_sm, {len(went)} answers, {len(bind_resp)} bind_resp"
    bursts, gap = [], max(20, RTT_MS / 6)
    for i, t in enumerate(came):
        if i and t - came[i - 1] <= gap:
            bursts[-1] += 1
        else:
            bursts.append(1)
    flying = [(c - half, w + half) for c, w in zip(came, went)]
    # For each submit_sm after the first window: how long after the last answer the library
    # had by then it went.
    turnarounds = []
    for sent in (c - half for c in came):
        had = [w + half for w in went if w + half <= sent]
        if had:
            turnarounds.append(sent - max(had))
    fields = [f"first submit_sm {came[0] - half - bind_resp[0] - half:.0f} ms after the bind's "
              f"answer reached the library",
              f"bursts {runs(bursts)}",
              f"in flight at most {most_at_once(flying)}",
              f"turnaround median {statistics.median(turnarounds):.0f} ms" if turnarounds else
              "no turnaround",
              "answers in order" if all(a <= b for a, b in zip(went, went[1:])) else
              "answers out of order",
              f"each answered {statistics.median(w - c for c, w in zip(came, went)):.0f} ms "
              f"after it came",
              f"unbind {unbind[0] - half - went[-1] - half:.0f} ms after the last answer "
              f"reached the library" if unbind else "no unbind"]
    return "smsc: " + "; ".join(fields)


def smpp_send(smsc, wine, bench, rounds, scratch, way, send):
    name, scheme, proxy = way
    count, parts, answer, window = send[:4]
    extra = [f"window = {window}"] + ([f"system-type = late:{answer}"] if answer else [])
    extra += [] if proxy else ["--direct"]
    offset = os.path.getsize(os.environ["GATEWAY_SMPP_LOG"])
    times, statuses, opened, carried = ours(smsc, wine, bench, rounds, count, parts, scratch,
                                            smsc.urls[scheme], extra)
    connections = smsc_log_from(offset)
    median = statistics.median(times) if times else float("nan")
    seen = ""
    if times and len(connections) == len(times):
        seen = what_the_smsc_saw(connections[times.index(statistics.median_low(times))])
    elif connections:
        seen = (f"{len(connections)} connections for {len(times)} sends; the last: " +
                what_the_smsc_saw(connections[-1]))
    failed = not statuses or -1 in statuses
    return median, failed, opened, carried / (count * parts), seen


def http_send(network, wine, bench, scratch, count, parts, plain):
    """One HTTP send of the message through the same relay: its time, whether it failed, its
    connections and its bytes per SMS."""
    url, extra = (network.plain_url, ["--direct"]) if plain else (network.url, [])
    times, statuses, opened, carried = ours(network, wine, bench, 1, count, parts, scratch, url,
                                            extra)
    return (times[0] if times else float("nan"), not statuses or -1 in statuses, opened,
            carried / (count * parts))


WIDTHS = (13, 20, 6, 6, 9, 8, 9, 4, 7, 10, 11)


def print_row(cells):
    print(line(cells, WIDTHS), flush=True)


def smpp_rows(wine, bench, rounds, scratch):
    print(f"RTT {RTT_MS} ms; medians of {rounds}; the HTTP sends 1 each; bytes both ways as "
          "the relay carried them")
    print_row(("way", "send", "window", "answer", "median ms", "floor ms", "target ms", "conn",
               "B/SMS", "http B/SMS", ""))
    failed = False
    for answer in sorted({send[2] for send in SENDS}, reverse=True):
        sends = [send for send in SENDS if send[2] == answer]
        messages = sorted({(send[0], send[1]) for send in sends}, reverse=True)
        http, curl_ms = {}, None
        network = Network(scratch, RTT_MS, answer)
        try:
            for count, parts in messages:
                what = f"{parts} SMS to {count} number{'s' if count > 1 else ''}"
                for plain, name in ((True, "http"), (False, "https, proxy")):
                    ms, bad, opened, per_sms = http_send(network, wine, bench, scratch, count,
                                                         parts, plain)
                    http[(count, parts, plain)] = per_sms
                    print_row((name, what, "-", f"{answer} ms", f"{ms:.0f}" + (" (failed)" if bad
                               else ""), "-", "-", f"{opened:g}", f"{per_sms:.0f}", "", ""))
                    failed = failed or bad
                if any(send[4] is None for send in sends if send[:2] == (count, parts)):
                    ctimes, cstatuses, copened = curl(network, rounds, count, parts, scratch)
                    curl_ms = statistics.median(ctimes)
                    print_row(("curl https", what, "-", f"{answer} ms", f"{curl_ms:.0f}" +
                               (" (failed)" if -1 in cstatuses else ""), "-", "-",
                               f"{copened:g}", "", "", ""))
        finally:
            network.close()
        smsc = SmscNetwork(RTT_MS)
        try:
            for send in sends:
                count, parts, _, window, target = send
                what = f"{parts} SMS to {count} number{'s' if count > 1 else ''}"
                target = curl_ms if target is None else target
                for way in WAYS:
                    ms, bad, opened, per_sms, seen = smpp_send(smsc, wine, bench, rounds, scratch,
                                                               way, send)
                    over = "over target" if ms > target else ""
                    print_row((way[0], what, window, f"{answer} ms",
                               f"{ms:.0f}" + (" (failed)" if bad else ""),
                               floor_ms(way[1], count, parts, answer, window), f"{target:.0f}",
                               f"{opened:g}", f"{per_sms:.0f}",
                               f"{http[(count, parts, way[1] == 'smpp')]:.0f}", over))
                    print("    " + seen, flush=True)
                    failed = failed or bad
        finally:
            smsc.close()
    return 1 if failed else 0
