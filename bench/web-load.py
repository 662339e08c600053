#!/usr/bin/python3
"""Asks a web page's /status.json RATE times a second for SECONDS seconds on a schedule that
does not wait for answers (as browsers and scrapers would), over a few keep-alive connections,
and prints how many were answered and how long the answers took from their planned moment.

    web-load.py URL [RATE [SECONDS [TOKEN]]]      (defaults: 50 a second for 60 s)
"""
import http.client
import queue
import sys
import threading
import time
import urllib.parse

url = urllib.parse.urlsplit(sys.argv[1])
rate = float(sys.argv[2]) if len(sys.argv) > 2 else 50
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
token = sys.argv[4] if len(sys.argv) > 4 else ""
connections = 8
total = int(rate * seconds)
headers = {"Authorization": "Bearer " + token} if token else {}

due = queue.Queue()
lock = threading.Lock()
answered, failed, statuses, latencies = 0, 0, {}, []


def worker():
    global answered, failed
    connection = None
    while True:
        planned = due.get()
        if planned is None:
            return
        try:
            if connection is None:
                connection = http.client.HTTPConnection(url.hostname, url.port, timeout=10)
            connection.request("GET", "/status.json", headers=headers)
            response = connection.getresponse()
            response.read()
            took = time.monotonic() - planned
            with lock:
                statuses[response.status] = statuses.get(response.status, 0) + 1
                if response.status == 200:
                    answered += 1
                    latencies.append(took)
                else:
                    failed += 1
        except (OSError, http.client.HTTPException):
            with lock:
                failed += 1
            if connection:
                connection.close()
            connection = None


threads = [threading.Thread(target=worker, daemon=True) for _ in range(connections)]
for thread in threads:
    thread.start()
start = time.monotonic()
for i in range(total):
    planned = start + i / rate
    time.sleep(max(0.0, planned - time.monotonic()))
    due.put(planned)
for _ in threads:
    due.put(None)
for thread in threads:
    thread.join(30)
elapsed = time.monotonic() - start

latencies.sort()


def percentile(p):
    return latencies[min(len(latencies) - 1, int(p / 100 * len(latencies)))] * 1000 if latencies else float("nan")


print(f"{url.geturl()}/status.json: {total} requests, {rate:g} a second for {seconds:g} s, "
      f"over {connections} keep-alive connections")
print(f"answered (200)          {answered:8d}")
print(f"not answered or refused {failed:8d}   {dict(sorted(statuses.items()))}")
print(f"took from the planned moment: median {percentile(50):.1f} ms, 99% {percentile(99):.1f} ms, "
      f"most {latencies[-1] * 1000 if latencies else float('nan'):.1f} ms")
print(f"all done after {elapsed:.1f} s")
