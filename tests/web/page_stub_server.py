# SPDX-License-Identifier: MIT
# A stand-in for the PC behind the web page's scripts: serves the real pages and files with the
# key "k", and answers the API as a mode says. "refused": every API call gets 401, as after the
# key was made anew. "down": the first overview answer comes from a fixture, every later call is
# cut off without an answer, as when the PC is gone. "frozen": the same first answer, then every
# later call is taken and never answered, as by a stopped program. Each API call is written to
# the log file.
# Usage: page_stub_server.py PORT MODE PAGES_DIR FIXTURE LOG
import http.server
import select
import socket
import sys
import threading
import time

port, mode, pages, fixture, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
dygraphs = "/usr/share/javascript/dygraphs/"
lock = threading.Lock()
calls = []
held = 0
slow_seconds = 25


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'")
        self.end_headers()
        self.wfile.write(body)

    # Holds the call unanswered until the browser gives up on it; logs how many are held at once.
    def hang(self):
        global held
        with lock:
            held += 1
            with open(log, "a") as f:
                f.write("held %d\n" % held)
        try:
            while True:
                ready, _, _ = select.select([self.connection], [], [], 0.2)
                if ready and not self.connection.recv(1, socket.MSG_PEEK):
                    break
        finally:
            with lock:
                held -= 1
        self.close_connection = True

    def do_GET(self):
        path = self.path.split("?")[0]
        if path in ("/", "/room/1"):
            name = "index.html" if path == "/" else "room.html"
            with open(pages + "/" + name, "rb") as f:
                page = f.read().replace(b"%KEY%", b"k")
            if mode == "frozen":
                # Chromium keeps its virtual clock still while a request waits, so the page is
                # watched in real time: a slow image holds its load event (and the dump) back.
                page = page.replace(b"</body>", b'<img src="/slow" alt="">\n</body>')
            self.send(200, "text/html; charset=utf-8", page)
        elif path == "/slow":
            time.sleep(slow_seconds)
            self.send(404, "text/plain", b"")
        elif path.startswith("/static/"):
            name = path[len("/static/"):]
            folder = dygraphs if name.startswith("dygraph") else pages + "/"
            kind = {"js": "text/javascript", "css": "text/css", "svg": "image/svg+xml"}[name.rsplit(".", 1)[1]]
            with open(folder + name, "rb") as f:
                self.send(200, kind + "; charset=utf-8", f.read())
        else:
            with lock:
                calls.append(path)
                first = len(calls) == 1
                with open(log, "a") as f:
                    f.write(path + "\n")
            if mode == "refused":
                self.send(401, "application/json; charset=utf-8", '{"error":"キーが違います"}'.encode())
            elif first:
                with open(fixture, "rb") as f:
                    self.send(200, "application/json; charset=utf-8", f.read())
            elif mode == "frozen":
                self.hang()
            else:
                self.close_connection = True
                self.connection.shutdown(2)


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
