#!/usr/bin/env python3
"""Serves the browser build on loopback: the page, the .wasm and the data package, compressed when the browser
takes gzip (the build writes a .gz beside each large file), never cached stale (each build replaces them)."""
import argparse
import http.server
import os
import sys
import urllib.parse

TYPES = {".wasm": "application/wasm", ".data": "application/octet-stream", ".js": "text/javascript",
         ".html": "text/html; charset=utf-8", ".png": "image/png",
         ".md": "text/plain; charset=utf-8", ".txt": "text/plain; charset=utf-8"}


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        for prefix, folder in self.server.mounts:
            if self.path.startswith(prefix):
                return self.send_mounted(folder, self.path[len(prefix):])
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        gz = path + ".gz"
        # A .gz older than its file is left from an earlier build.
        use_gz = ("gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(gz) and os.path.isfile(path)
                  and os.path.getmtime(gz) >= os.path.getmtime(path))
        target = gz if use_gz else path
        if ext not in TYPES or not os.path.isfile(target):
            self.send_error(404, "Not found")
            return None
        f = open(target, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        if use_gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f

    def send_mounted(self, folder, rest):
        """A file of a --mount folder, any type (tests serve fixtures this way)."""
        rest = urllib.parse.unquote(rest.split("?", 1)[0])
        path = os.path.realpath(os.path.join(folder, rest))
        if not path.startswith(os.path.realpath(folder) + os.sep) or not os.path.isfile(path):
            self.send_error(404, "Not found")
            return None
        f = open(path, "rb")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            super().log_message(fmt, *args)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=8780, help="0 picks a free port")
    p.add_argument("--quiet", action="store_true")
    p.add_argument("--mount", action="append", default=[], metavar="PREFIX=DIR",
                   help="also serve DIR under the address path PREFIX (test fixtures)")
    a = p.parse_args()
    mounts = [(m.split("=", 1)[0], os.path.abspath(m.split("=", 1)[1])) for m in a.mount]
    os.chdir(a.dir)
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    srv.mounts = mounts
    srv.quiet = a.quiet
    print(f"http://127.0.0.1:{srv.server_address[1]}/", flush=True)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
