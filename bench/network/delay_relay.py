#!/usr/bin/env python3
"""A TCP relay on loopback that holds every chunk for a while in each direction: a network
with latency between two programs of the chain, without touching the machine's interfaces.

    delay_relay.py TARGET_PORT UP_MS DOWN_MS [--connect-ms MS] [--log FILE]

Listens on a free port of 127.0.0.1 and prints it on its first line of output; relays each
connection to 127.0.0.1:TARGET_PORT. What the client sends reaches the target UP_MS later, what
the target answers reaches the client DOWN_MS later, in order. A connection's first chunk from
the client waits --connect-ms more: the TCP handshake's round trip, which the relay cannot
delay itself (the kernel completes it at once). Each connection is counted as a line in the
log ("connection N"), as it is accepted.
"""
import argparse
import asyncio
import sys


async def carry(reader, writer, delay, first_extra, on_bytes=None):
    """Carries one direction: every chunk is written delay seconds after it was read (the first
    one first_extra more), in order; the end of the stream likewise. on_bytes(n) is called with
    the size of each chunk as it is read."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def take():
        extra = first_extra
        while True:
            try:
                data = await reader.read(65536)
            except (ConnectionError, OSError):
                data = b""
            if data and on_bytes:
                on_bytes(len(data))
            await queue.put((loop.time() + delay + extra, data))
            extra = 0
            if not data:
                return

    async def give():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            try:
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
            except (ConnectionError, OSError):
                return

    await asyncio.gather(take(), give())


async def start_relay(target, up_ms, down_ms, connect_ms=0, on_connection=None, on_bytes=None):
    """A relay on a free port of 127.0.0.1 to 127.0.0.1:target (an asyncio server: its
    sockets[0] has the port); on_connection() is called as each connection is accepted,
    on_bytes(n) for every chunk it carries, either way."""

    async def relay(client_reader, client_writer):
        if on_connection:
            on_connection()
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        except OSError:
            client_writer.close()
            return
        try:
            await asyncio.gather(
                carry(client_reader, server_writer, up_ms / 1000, connect_ms / 1000, on_bytes),
                carry(server_reader, client_writer, down_ms / 1000, 0, on_bytes),
            )
        except asyncio.CancelledError:
            pass  # the relay shuts down: the connection ends with it
        for writer in (server_writer, client_writer):
            writer.close()

    return await asyncio.start_server(relay, "127.0.0.1", 0)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target", type=int)
    parser.add_argument("up_ms", type=float)
    parser.add_argument("down_ms", type=float)
    parser.add_argument("--connect-ms", type=float, default=0)
    parser.add_argument("--log")
    args = parser.parse_args()
    count = 0

    def counted():
        nonlocal count
        count += 1
        if args.log:
            with open(args.log, "a") as log:
                log.write(f"connection {count}\n")

    server = await start_relay(args.target, args.up_ms, args.down_ms, args.connect_ms, counted)
    print(server.sockets[0].getsockname()[1], flush=True)
    sys.stdout.close()
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
