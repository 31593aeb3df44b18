"""A small HTTP server on 127.0.0.1 for the HTTP client tests.

Prints its port on the first line of standard output, then serves until its
standard input closes (the test ended) or 60 seconds have passed.

GET  /hello     200 "hello body"
GET  /missing   404 "not here"
GET  /redirect  302 to /hello
GET  /silent    closes the connection without an answer
GET  /headers   200 "<user agent>|<accept language>"
PUT  /echo      200 "<method>|<content type>|<content length>|" followed by the body
"""
import http.server
import sys
import threading


class handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.1 answers "Expect: 100-continue" at once instead of letting the
    # client wait for it.
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body, extra=()):
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/hello":
            self.answer(200, b"hello body")
        elif self.path == "/redirect":
            self.answer(302, b"", [("Location", "/hello")])
        elif self.path == "/silent":
            self.close_connection = True
            self.connection.close()
        elif self.path == "/headers":
            text = "%s|%s" % (self.headers.get("User-Agent"), self.headers.get("Accept-Language"))
            self.answer(200, text.encode())
        else:
            self.answer(404, b"not here")

    def do_PUT(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        head = "%s|%s|%d|" % (self.command, self.headers.get("Content-Type"), length)
        self.answer(200, head.encode() + body)


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)

    def stop_when_stdin_closes():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    deadline = threading.Timer(60.0, server.shutdown)
    deadline.daemon = True
    deadline.start()
    server.serve_forever(poll_interval=0.05)
    server.server_close()
    sys.exit(0)


if __name__ == "__main__":
    main()
