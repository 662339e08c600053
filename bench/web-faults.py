#!/usr/bin/python3
"""What the web page's server does under the loads that once hurt it, against a real
varnel-cli beacon --web started here in a scratch station folder (20 s cycles on the private
sound server: run it through bench/run-web-faults.sh):

    web-faults.py VARNEL_CLI [WHAT...]

WHAT (all unless told): slow, idle, events, exit, preview. Prints figures, not pass/fail:
  slow     16 sockets each sending one header byte every 2 s for 40 s; a normal GET every 2 s
           meanwhile: how long each took, and how many of the slow sockets the server closed
  idle     16 sockets that send nothing; then one normal GET: how long it took
  events   the bytes one /events stream brings in 20 s
  exit     the time from SIGTERM to the beacon's exit, with nothing open, with 8 event streams
           open and with 16 idle connections open
  preview  /preview.png asked 50 times a second for 60 s (PREVIEW_SECONDS) over 16 connections
           (its picture made again for each 20 s frame): the picture's size and the beacon's
           resident memory before, at its most and at the end
"""
import http.client
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SETTINGS = b"S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 20\r\nSR 11025\r\nID E\r\nLV 100\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Beacon:
    def __init__(self, program, scratch, settings=SETTINGS, frame=20):
        self.folder = tempfile.mkdtemp(dir=scratch)
        with open(os.path.join(self.folder, "Varnel.set"), "wb") as out:
            out.write(settings)
        self.port = free_port()
        self.log_path = os.path.join(self.folder, "beacon.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [program, "beacon", "--frame", str(frame), "--web", str(self.port)], cwd=self.folder,
                stderr=log)
        deadline = time.monotonic() + 20
        while "first start" not in self.log():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise SystemExit("the beacon did not start:\n" + self.log())
            time.sleep(0.05)

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def rss_kb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))

    def get(self, path, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request("GET", path)
            answer = connection.getresponse()
            body = answer.read()
            return answer.status, body
        finally:
            connection.close()

    def stop(self):
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(30)
        return time.monotonic() - started, status


def timed_get(beacon, path="/status.json"):
    started = time.monotonic()
    try:
        status, _ = beacon.get(path)
    except OSError as e:
        return time.monotonic() - started, str(e)
    return time.monotonic() - started, status


def slow(beacon):
    head = b"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 200
    sockets, closed = [], [0]

    def drip(s):
        for byte in head:
            try:
                s.sendall(bytes([byte]))
            except OSError:
                closed[0] += 1
                return
            time.sleep(2)

    for _ in range(16):
        s = socket.create_connection(("127.0.0.1", beacon.port))
        sockets.append(s)
        threading.Thread(target=drip, args=(s,), daemon=True).start()
    time.sleep(0.5)
    took = []
    end = time.monotonic() + 40
    while time.monotonic() < end:
        seconds, status = timed_get(beacon)
        took.append(seconds)
        if status != 200:
            print(f"  a GET under slow sockets: {status} after {seconds:.2f} s")
        time.sleep(max(0.0, 2 - seconds))
    for s in sockets:
        s.close()
    print(f"slow: 16 sockets at one header byte per 2 s for 40 s: {len(took)} GETs, "
          f"median {statistics.median(took):.3f} s, most {max(took):.3f} s; "
          f"{closed[0]} of the 16 closed by the server")


def idle(beacon):
    sockets = [socket.create_connection(("127.0.0.1", beacon.port)) for _ in range(16)]
    time.sleep(0.5)
    seconds, status = timed_get(beacon)
    for s in sockets:
        s.close()
    print(f"idle: 16 idle sockets open, a GET answered {status} after {seconds:.3f} s")


def events(beacon):
    s = socket.create_connection(("127.0.0.1", beacon.port))
    s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    s.settimeout(0.5)
    got = 0
    end = time.monotonic() + 20
    while time.monotonic() < end:
        try:
            data = s.recv(65536)
        except socket.timeout:
            continue
        if not data:
            break
        got += len(data)
    s.close()
    print(f"events: one stream brought {got} bytes in 20 s ({got / 20:.0f} a second)")


def open_streams(beacon, count, request):
    sockets = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", beacon.port))
        if request:
            s.sendall(request)
            s.recv(12)
        sockets.append(s)
    time.sleep(0.5)
    return sockets


def exit_time(program, scratch):
    for name, count, request in (
            ("nothing open", 0, None),
            ("8 event streams open", 8, b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
            ("16 idle connections open", 16, None)):
        beacon = Beacon(program, scratch)
        sockets = open_streams(beacon, count, request)
        seconds, status = beacon.stop()
        for s in sockets:
            s.close()
        print(f"exit: {name}: the beacon exited {status} {seconds:.3f} s after SIGTERM")


def preview(beacon):
    seconds = float(os.environ.get("PREVIEW_SECONDS", "60"))
    status, png = beacon.get("/preview.png")  # made once before the load
    before = beacon.rss_kb()
    most, answered, failed = before, [0], [0]
    stop = threading.Event()

    def asker(offset):
        connection = None
        n = 0
        start = time.monotonic() + offset
        while not stop.is_set():
            planned = start + n * 0.32  # 16 askers, 50 a second
            n += 1
            time.sleep(max(0.0, planned - time.monotonic()))
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", beacon.port, timeout=10)
                connection.request("GET", "/preview.png")
                answer = connection.getresponse()
                answer.read()
                answered[0] += answer.status == 200
                failed[0] += answer.status != 200
            except (OSError, http.client.HTTPException):
                failed[0] += 1
                connection = None

    threads = [threading.Thread(target=asker, args=(i * 0.02,), daemon=True) for i in range(16)]
    for thread in threads:
        thread.start()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.5)
        most = max(most, beacon.rss_kb())
    stop.set()
    for thread in threads:
        thread.join(15)
    print(f"preview: {answered[0]} pictures of {len(png)} bytes in {seconds:g} s ({failed[0]} "
          f"failed or busy); resident "
          f"memory {before / 1024:.1f} MB before, at most {most / 1024:.1f} MB, "
          f"{beacon.rss_kb() / 1024:.1f} MB at the end")


def main():
    program = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:] or ["slow", "idle", "events", "exit", "preview"]
    with tempfile.TemporaryDirectory(prefix="varnel-web-faults-") as scratch:
        for what in wanted:
            if what == "exit":
                exit_time(program, scratch)
                continue
            beacon = Beacon(program, scratch)
            try:
                {"slow": slow, "idle": idle, "events": events, "preview": preview}[what](beacon)
            finally:
                beacon.stop()


if __name__ == "__main__":
    main()
