# SPDX-License-Identifier: MIT
# A stand-in for the PC behind the web page's scripts: serves the real pages and files with the
# key "k", and answers the API as a mode says. "refused": every API call gets 401, as after the
# key was made anew. "down": the first overview answer comes from a fixture, every later call is
# cut off without an answer, as when the PC is gone. Each API call is written to the log file.
# Usage: page_stub_server.py PORT MODE PAGES_DIR FIXTURE LOG
import http.server
import sys
import threading

port, mode, pages, fixture, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
dygraphs = "/usr/share/javascript/dygraphs/"
lock = threading.Lock()
calls = []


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

    def do_GET(self):
        path = self.path.split("?")[0]
        if path in ("/", "/room/1"):
            name = "index.html" if path == "/" else "room.html"
            with open(pages + "/" + name, "rb") as f:
                self.send(200, "text/html; charset=utf-8", f.read().replace(b"%KEY%", b"k"))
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
            else:
                self.close_connection = True
                self.connection.shutdown(2)


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
