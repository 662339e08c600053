#!/usr/bin/python3
"""The web page in Debian's headless chromium, driven by selenium, against web_demo_server (a
server with a pretend beacon that starts sending on SIGUSR1):

    page_test.py WEB_DEMO_SERVER [SCREENSHOT_DIR]

The page loads without a console error (a Content-Security-Policy violation is one), shows the
station and the next start, lays its cards out without one alone on a row, follows a change
within 2 s, asks for the token at Pause (again after a wrong one) and the beacon records the
pause, Resume likewise with the kept token; it polls when no event stream is to be had, and
asks for the token before showing anything when the server listens beyond loopback. Seven tabs
of the page share one event stream. When the beacon stops, the page says at the top within a
few seconds that it does not answer, and no longer shows its last state as now. Screenshots at
desktop and phone width go to SCREENSHOT_DIR as web-page.png and web-page-phone.png. Exits 77
(skipped) when chromium or its driver is not installed.
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from page_browser import (browser, console_errors, missing, screenshot, text, visible,
                          wait)

TOKEN = "page-test-token-0123456789abcdef"

if missing():
    print("skipped: " + missing())
    sys.exit(77)

from selenium.webdriver.common.by import By  # noqa: E402


class Demo:
    """web_demo_server running, with the lines it printed."""

    def __init__(self, program, listen="127.0.0.1:0"):
        self.process = subprocess.Popen([program, "--listen", listen, "--token", TOKEN],
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        url = self.wait_for(lambda line: line.startswith("url "), 10, "the server's address")
        self.url = url.split()[1].replace("0.0.0.0", "127.0.0.1")
        self.port = int(re.search(r":(\d+)/$", self.url).group(1))

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.strip())
                self.changed.notify_all()

    def wait_for(self, match, timeout, what):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    if match(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"the server never printed {what}: {self.lines}")
                self.changed.wait(left)

    def count(self, word):
        with self.changed:
            return self.lines.count(word)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)


def give_token(driver, token, why_contains):
    wait(driver, lambda d: visible(d, "token-dialog"), 2, "the token dialog shows")
    why = text(driver, "token-why")
    assert why_contains in why, f"the dialog says {why!r}"
    field = driver.find_element(By.ID, "token")
    field.clear()
    field.send_keys(token)
    driver.find_element(By.ID, "token-ok").click()


def on_loopback(program, shots, profile):
    demo = Demo(program)
    driver = browser(profile)
    try:
        driver.get(demo.url)
        wait(driver, lambda d: text(d, "station") == "DL0ABC", 3, "the station shows")
        assert text(driver, "state") == "waiting", text(driver, "state")
        assert re.fullmatch(r"\d\d:\d\d:\d\d", text(driver, "next-time")), text(driver, "next-time")
        assert text(driver, "next-kind") == "QRSS"
        wait(driver, lambda d: text(d, "link") == "live", 3, "the event stream is live")
        print("ok - the page loads and shows the station and the next start")

        errors = driver.execute_script("return document.getElementById('errors-text').textContent")
        assert errors == "1.2  0.9  1.4  1.1  0.0  1.3  1.0  1.2  -0.3  1.1 ms", errors
        titles = driver.execute_script(
            "return [...document.querySelectorAll('#error-bars > div')].map((bar) => bar.title)")
        assert titles[4] == "0.0 ms" and titles[8] == "\u22120.3 ms", titles
        print("ok - a start error that rounds to zero shows 0.0, without a sign")
        scale = (text(driver, "errors-top"), text(driver, "errors-bottom"))
        assert scale == ("+2 ms", "\u22122 ms"), scale
        print("ok - the start errors' bars have a scale in ms: " + " .. ".join(scale))

        # At 1280 px the first row holds every small card: none is alone on a row.
        tops = driver.execute_script(
            "return [...document.querySelectorAll('#cards > .card')].filter((c) => !c.hidden)"
            ".map((c) => [c.querySelector('h2').textContent, c.getBoundingClientRect().top])")
        rows = {}
        for title, top in tops:
            rows.setdefault(round(top), []).append(title)
        assert all(len(cards) > 1 or cards[0] in ("Timetable", "Preview", "Log")
                   for cards in rows.values()), rows
        print("ok - at 1280 px: " + " | ".join(", ".join(cards) for cards in rows.values()))

        started = time.monotonic()
        demo.process.send_signal(signal.SIGUSR1)
        wait(driver, lambda d: text(d, "state") == "sending", 2, "the page shows sending")
        print(f"ok - the change shows after {time.monotonic() - started:.2f} s")
        assert text(driver, "now-kind") == "QRSS"
        assert text(driver, "next-kind") == "WSPR"
        assert text(driver, "next-dial") == "10.138700 MHz", text(driver, "next-dial")
        assert "keyed" == text(driver, "keyed")
        wait(driver, lambda d: d.execute_script(
            "return document.getElementById('preview').naturalWidth") > 0, 3, "the preview loads")
        assert "varnel-cli beacon: DL0ABC" in text(driver, "log")

        if shots:
            os.makedirs(shots, exist_ok=True)
            screenshot(driver, os.path.join(shots, "web-page.png"), 1280, False)
            screenshot(driver, os.path.join(shots, "web-page-phone.png"), 390, True)
            print(f"ok - screenshots in {shots}")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 800, "deviceScaleFactor": 2, "mobile": True})
        wide = driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        assert wide <= 0, f"on a phone the page is {wide} px wider than the screen"
        errors = console_errors(driver)
        assert not errors, f"the console says: {errors}"

        driver.find_element(By.ID, "pause").click()
        give_token(driver, "not-the-token-0000", "Pausing")
        give_token(driver, TOKEN, "wrong")
        demo.wait_for(lambda line: line == "pause", 2, "pause")
        wait(driver, lambda d: text(d, "state") == "paused", 2, "the page shows paused")
        assert demo.count("pause") == 1, demo.lines
        assert driver.execute_script("return sessionStorage.getItem('varnel.token')") == TOKEN
        print("ok - Pause asks for the token, again after a wrong one, and the beacon pauses")

        wait(driver, lambda d: d.find_element(By.ID, "resume").is_enabled(), 2, "Resume is on")
        driver.find_element(By.ID, "resume").click()
        demo.wait_for(lambda line: line == "resume", 2, "resume")
        assert not visible(driver, "token-dialog"), "the kept token was asked for again"
        wait(driver, lambda d: text(d, "state") == "sending", 2, "the page shows sending again")
        print("ok - Resume sends the kept token and the beacon resumes")
        # The wrong token's 401 is meant.
        errors = [e for e in console_errors(driver) if "/pause" not in e or "401" not in e]
        assert not errors, f"the console says: {errors}"
    finally:
        driver.quit()
        demo.stop()


def without_events(program, profile):
    """Every event stream taken: the page polls and still follows a change."""
    demo = Demo(program)
    streams = []
    driver = None
    try:
        for _ in range(8):
            stream = socket.create_connection(("127.0.0.1", demo.port))
            stream.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            assert stream.recv(12) == b"HTTP/1.1 200"
            streams.append(stream)
        driver = browser(profile)
        driver.get(demo.url)
        wait(driver, lambda d: text(d, "station") == "DL0ABC", 3, "the station shows")
        wait(driver, lambda d: text(d, "link") == "updating every second", 3, "the page polls")
        demo.process.send_signal(signal.SIGUSR1)
        wait(driver, lambda d: text(d, "state") == "sending", 2, "the polling page shows sending")
        print("ok - without an event stream the page polls and follows a change")
    finally:
        if driver:
            driver.quit()
        for stream in streams:
            stream.close()
        demo.stop()


def seven_tabs(program, profile):
    """Seven tabs of the page (a browser has six connections for one server): every one follows
    the beacon, through one event stream for all."""
    demo = Demo(program)
    driver = browser(profile)
    streams = []
    try:
        for tab in range(7):
            if tab:
                driver.switch_to.new_window("tab")
            driver.get(demo.url)
            wait(driver, lambda d: text(d, "station") == "DL0ABC", 5, f"tab {tab + 1} shows")
            wait(driver, lambda d: text(d, "link").startswith("live"), 5, f"tab {tab + 1} is live")
        # Of the server's eight streams, the tabs take one.
        while True:
            stream = socket.create_connection(("127.0.0.1", demo.port))
            stream.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            streams.append(stream)
            if stream.recv(12) != b"HTTP/1.1 200":
                break
        assert len(streams) - 1 == 7, f"the tabs took {9 - len(streams)} streams"
        demo.process.send_signal(signal.SIGUSR1)
        for handle in driver.window_handles:
            driver.switch_to.window(handle)
            wait(driver, lambda d: text(d, "state") == "sending", 3, "every tab shows sending")
        print("ok - seven tabs follow the beacon through one event stream")

        # The first tab, which reads the stream for all, closes: another takes over.
        driver.switch_to.window(driver.window_handles[0])
        driver.close()
        request = urllib.request.Request(demo.url + "pause", data=b"", method="POST",
                                         headers={"Authorization": "Bearer " + TOKEN})
        with urllib.request.urlopen(request) as answer:
            assert answer.status == 200
        for handle in driver.window_handles:
            driver.switch_to.window(handle)
            wait(driver, lambda d: text(d, "state") == "paused", 6, "every tab shows paused")
        print("ok - when the tab that reads the stream closes, another takes over")
    finally:
        for stream in streams:
            stream.close()
        driver.quit()
        demo.stop()


def stopped(program, profile):
    """The beacon stops while its page is open: the page says so at the top, and no longer shows
    what it said last as now."""
    demo = Demo(program)
    driver = browser(profile)
    try:
        driver.get(demo.url)
        wait(driver, lambda d: text(d, "link") == "live", 3, "the event stream is live")
        demo.process.send_signal(signal.SIGUSR1)
        wait(driver, lambda d: text(d, "keyed") == "keyed", 2, "the page shows keyed")
        assert not visible(driver, "gone")
        stopped_at = time.monotonic()
        demo.stop()
        wait(driver, lambda d: visible(d, "gone"), 8, "the page says the beacon does not answer")
        took = time.monotonic() - stopped_at
        assert "does not answer" in text(driver, "gone"), text(driver, "gone")
        assert text(driver, "state") == "not answering", text(driver, "state")
        assert text(driver, "keyed") == "unknown", text(driver, "keyed")
        assert text(driver, "next-in") == "", text(driver, "next-in")
        tops = driver.execute_script(
            "return [document.getElementById('gone').getBoundingClientRect().top,"
            " document.getElementById('cards').getBoundingClientRect().top]")
        assert tops[0] < tops[1] and tops[0] < 200, tops
        print(f"ok - {took:.1f} s after the beacon stopped, its page said at the top that it does "
              "not answer")
    finally:
        driver.quit()
        if demo.process.poll() is None:
            demo.stop()


def beyond_loopback(program, profile):
    """Listening on every address: the page asks for the token before it shows anything."""
    demo = Demo(program, "0.0.0.0:0")
    driver = browser(profile)
    try:
        with urllib.request.urlopen(demo.url) as page:  # the page itself needs no token
            assert page.status == 200
        driver.get(demo.url)
        give_token(driver, TOKEN, "show the status")
        wait(driver, lambda d: text(d, "station") == "DL0ABC", 3, "the station shows")
        wait(driver, lambda d: text(d, "link") == "live", 3, "the event stream is live")
        wait(driver, lambda d: d.execute_script(
            "return document.getElementById('preview').naturalWidth") > 0, 3, "the preview loads")
        demo.process.send_signal(signal.SIGUSR1)
        wait(driver, lambda d: text(d, "state") == "sending", 2, "the page shows sending")
        errors = console_errors(driver)
        # The first look at /status.json is refused until the token is given: that one is meant.
        errors = [e for e in errors if "status.json" not in e or "401" not in e]
        assert not errors, f"the console says: {errors}"
        print("ok - beyond loopback the page asks for the token, then shows and follows")
    finally:
        driver.quit()
        demo.stop()


def main():
    program = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory(prefix="varnel-page-") as scratch:
        on_loopback(program, shots, os.path.join(scratch, "one"))
        without_events(program, os.path.join(scratch, "two"))
        beyond_loopback(program, os.path.join(scratch, "three"))
        seven_tabs(program, os.path.join(scratch, "four"))
        stopped(program, os.path.join(scratch, "five"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
