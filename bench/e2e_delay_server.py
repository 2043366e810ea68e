"""A loopback web server that answers every request after a fixed delay, for the --jobs run of
bench/e2e: it stands for a far-away site, whose pages take a round trip each, so that the pages
in flight at once decide the wall time.

Usage: python3 bench/e2e_delay_server.py ROOT DELAY_MS
Serves the files under ROOT (read once, then kept in memory) on 127.0.0.1 and a free port, which
it prints as the first line on standard output. HTTP/1.1 connections stay open unless the client
asks to close; HTTP/1.0 connections close after the answer unless the client asks to keep them.
Pages under /tpl-gbk/ are sent as "text/html; charset=gbk", all others as UTF-8.
"""

import asyncio
import os
import sys

sys.dont_write_bytecode = True


class Site:
    def __init__(self, root: str, delay: float):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.pages = {}

    def page(self, path: str):
        if path not in self.pages:
            local = os.path.realpath(os.path.join(self.root, path.split("?", 1)[0].lstrip("/")))
            if not local.startswith(self.root + os.sep) or not os.path.isfile(local):
                return None
            with open(local, "rb") as src:
                self.pages[path] = src.read()
        return self.pages[path]

    async def serve(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        try:
            while True:
                try:
                    head = await reader.readuntil(b"\r\n\r\n")
                except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
                    return
                lines = head.decode("latin-1").split("\r\n")
                parts = lines[0].split()
                if len(parts) != 3:
                    return
                method, path, version = parts
                headers = {}
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    headers[name.strip().lower()] = value.strip().lower()
                connection = headers.get("connection", "")
                keep = (connection != "close" if version == "HTTP/1.1"
                        else connection == "keep-alive")
                await asyncio.sleep(self.delay)
                body = self.page(path)
                status = "200 OK" if body is not None else "404 Not Found"
                if body is None:
                    body = b"not found\n"
                kind = ("text/html; charset=gbk" if path.startswith("/tpl-gbk/")
                        else "text/html; charset=utf-8")
                answer = (f"{version} {status}\r\nContent-Type: {kind}\r\n"
                          f"Content-Length: {len(body)}\r\n"
                          f"Connection: {'keep-alive' if keep else 'close'}\r\n\r\n")
                writer.write(answer.encode("latin-1") + (body if method != "HEAD" else b""))
                await writer.drain()
                if not keep:
                    return
        finally:
            writer.close()


async def main() -> None:
    site = Site(sys.argv[1], float(sys.argv[2]) / 1000)
    server = await asyncio.start_server(site.serve, "127.0.0.1", 0, backlog=128)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: e2e_delay_server.py ROOT DELAY_MS")
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
