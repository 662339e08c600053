#!/usr/bin/python3
"""The web page of a real beacon in Debian's headless chromium, driven by selenium:

    beacon_page_test.py VARNEL_CLI [SCREENSHOT_DIR]

varnel-cli beacon --web runs in a station folder of its own, on the private sound server's
sink "beacon" (run under scripts/with-sound-server.sh), keying hamlib's dummy rig through a
rigctld of the test's own, with 20 s cycles on 20 s frames whose sound is the identification E
at the start and a tone from 4.3 s to 10.35 s. The page loads and shows the station and the next
start; it shows the cycle within 2 s of its start; Pause, once the token is entered, silences
the sink at once and unkeys the rig after the tail; nothing sounds at the next start; Resume
brings the sound back at the start after it, keyed. Screenshots of the page while it sends go
to SCREENSHOT_DIR as web-page.png (desktop) and web-page-phone.png. Exits 77 (skipped) without
chromium and its driver, rigctld, or the sound server.
"""
import array
import calendar
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import wave

from page_browser import browser, missing as missing_browser, screenshot, text, wait

RATE = 11025
LOUD = 2000  # a sample beyond this is the beacon's sound, not the faint hum

missing = [what for what, there in (
    ("chromium", not missing_browser()),
    ("rigctld", shutil.which("rigctld") and shutil.which("rigctl")),
    ("the private sound server", os.environ.get("PULSE_SERVER")),
    ("parec", shutil.which("parec") and shutil.which("paplay"))) if not there]
if missing:
    print("skipped: no " + ", no ".join(missing))
    sys.exit(77)

from selenium.webdriver.common.by import By  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    """When the sink sounds, by the wall clock: its monitor read in small blocks, each stamped as
    it comes, while a faint hum keeps the stream going (the server leaves silence out)."""

    def __init__(self, scratch):
        hum = os.path.join(scratch, "hum.wav")
        with wave.open(hum, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(array.array("h", (int(100 * math.sin(2 * math.pi * 150 * i / RATE))
                                              for i in range(RATE * 120))).tobytes())
        self.hum = subprocess.Popen(["paplay", "--latency-msec=5", "-d", "beacon", hum])
        self.parec = subprocess.Popen(
            ["parec", "-d", "beacon.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--raw", "--latency-msec=5"], stdout=subprocess.PIPE)
        self.loud = []  # wall-clock seconds of the loud blocks
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.3)

    def _read(self):
        while True:
            block = self.parec.stdout.read1(2048)
            if not block:
                return
            now = time.time()
            samples = array.array("h", block[:len(block) // 2 * 2])
            if samples and max(abs(s) for s in samples) > LOUD:
                with self.lock:
                    self.loud.append(now)

    def sounded(self, start, end):
        with self.lock:
            return [t for t in self.loud if start <= t < end]

    def stop(self):
        for process in (self.parec, self.hum):
            process.terminate()
            process.wait(5)


class Rig:
    """hamlib's dummy rig with PTT behind a rigctld of the test's own."""

    def __init__(self):
        self.port = free_port()
        self.process = subprocess.Popen(["rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1",
                                         "-t", str(self.port)], stderr=subprocess.DEVNULL)
        for _ in range(100):
            if self.ptt() is not None:
                return
            time.sleep(0.05)
        raise AssertionError("rigctld did not answer")

    def ptt(self):
        done = subprocess.run(["rigctl", "-m", "2", "-r", f"127.0.0.1:{self.port}", "t"],
                              capture_output=True, text=True, timeout=5)
        answer = done.stdout.strip()
        return None if answer not in ("0", "1") else answer == "1"

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


class Beacon:
    """varnel-cli beacon --web in a station folder, its log in beacon.log there."""

    def __init__(self, program, folder, rig, port):
        self.folder = folder
        self.log_path = os.path.join(folder, "beacon.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [program, "beacon", "--frame", "20", "--web", str(port), "--ptt",
                 f"rigctld:127.0.0.1:{rig.port}", "--ptt-lead", "300", "--ptt-tail", "250"],
                cwd=folder, stderr=log)
        self.url = f"http://127.0.0.1:{port}/"
        self.first = self._first_start()

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def _first_start(self):
        for _ in range(500):
            found = re.search(r"first start (\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+) UTC", self.log())
            if found:
                return calendar.timegm(tuple(int(x) for x in found.groups()) + (0, 0, 0))
            time.sleep(0.02)
        raise AssertionError("the beacon planned no start:\n" + self.log())

    def token(self):
        with open(os.path.join(self.folder, "web.token")) as token:
            return token.read().strip()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(10)


def wait_soon(driver, condition, timeout, what):
    wait(driver, condition, timeout, what, every=0.02)


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


def run(program, shots, scratch):
    folder = os.path.join(scratch, "station")
    os.makedirs(folder)
    with open(os.path.join(folder, "Varnel.set"), "wb") as settings:
        settings.write(b"S1 TRUE\r\nM1 T\r\nD1 2\r\nCY 20\r\nSR 11025\r\nID E\r\nLV 100\r\n")
    sink = Sink(scratch)
    # The browser first: it takes seconds to start on a busy machine.
    driver = browser(os.path.join(scratch, "profile"))
    try:
        rig = Rig()
        try:
            # Begun just after a frame start, the beacon has most of a frame to get ready.
            sleep_until(math.floor(time.time() / 20) * 20 + 20.1)
            beacon = Beacon(program, folder, rig, free_port())
            try:
                check(driver, beacon, rig, sink, shots)
            finally:
                status = beacon.stop()
            keyed = rig.ptt()
        finally:
            rig.stop()
    finally:
        driver.quit()
        sink.stop()
    assert status == 0, f"the beacon ended with {status}"
    assert keyed is False, "the rig is unkeyed at the end"
    print("ok - SIGTERM ends the beacon with 0, unkeyed")


def check(driver, beacon, rig, sink, shots):
    first = beacon.first
    try:
        driver.get(beacon.url)
        wait_soon(driver, lambda d: text(d, "station") == "E", 3, "the station shows")
        wait_soon(driver, lambda d: text(d, "link") == "live", 3, "the event stream is live")
        next_time = time.strftime("%H:%M:%S", time.gmtime(first))
        assert text(driver, "next-time") == next_time, (text(driver, "next-time"), next_time)
        assert text(driver, "next-kind") == "QRSS"
        if first - time.time() > 2:
            assert text(driver, "state") == "waiting", text(driver, "state")
        print(f"ok - the page loads and shows the station and the next start, {next_time}")

        wait_soon(driver, lambda d: text(d, "state") == "sending", first + 2 - time.time(),
             "the page shows the cycle within 2 s of its start")
        print(f"ok - the page showed the cycle {time.time() - first:.2f} s after its start")
        assert text(driver, "keyed") == "keyed"
        # Each line of the log after the time it was said, once.
        lines = text(driver, "log").splitlines()
        assert any(re.match(r"\d\d:\d\d:\d\d cycle 1: start error", line) for line in lines), lines
        assert not any(re.match(r"\d\d:\d\d:\d\d \d{4}-\d\d-\d\d", line) for line in lines), lines
        wait_soon(driver, lambda d: d.execute_script(
            "return document.getElementById('preview').naturalWidth") > 0, 5, "the preview loads")

        # Pause asks for the token; given in the first cycle's tone, the pause is asked then.
        driver.find_element(By.ID, "pause").click()
        wait_soon(driver, lambda d: d.find_element(By.ID, "token-dialog").is_displayed(), 2,
             "the token is asked for")
        driver.find_element(By.ID, "token").send_keys(beacon.token())
        sleep_until(first + 6)
        assert sink.sounded(first + 4.3, time.time()), "the tone sounds before the pause"
        driver.find_element(By.ID, "token-ok").click()
        paused = time.time()  # the pause was asked before this
        assert paused < first + 10, f"paused {paused - first:.2f} s into the cycle, past the tone"
        wait_soon(driver, lambda d: text(d, "state") == "paused", 2, "the page shows paused")
        sleep_until(paused + 1.5)
        assert rig.ptt() is False, "unkeyed after the tail"
        last = max(sink.sounded(first, paused + 1.5), default=0)
        assert last - paused < 0.5, f"the sound went on {last - paused:.2f} s after the pause"
        print(f"ok - Pause silenced the sink {last - paused:.2f} s after the token was given, "
              "and the rig is unkeyed")

        sleep_until(first + 26)  # past the second start, which sends nothing
        assert not sink.sounded(paused + 0.5, time.time()), "nothing sounds while paused"
        assert rig.ptt() is False
        driver.find_element(By.ID, "resume").click()
        wait_soon(driver, lambda d: text(d, "state") in ("waiting", "sending"), 2,
             "the page shows the resume")
        sleep_until(first + 41)
        again = min(sink.sounded(first + 26, time.time()), default=None)
        assert again is not None, "the sound comes back at the next start"
        assert abs(again - (first + 40)) < 0.15, f"the sound came back at {again - first:.2f} s"
        assert rig.ptt() is True, "keyed again"
        wait_soon(driver, lambda d: text(d, "state") == "sending", 1, "the page shows sending again")
        print(f"ok - Resume brought the sound back at the next start ({again - first - 40:+.3f} s)")
        if shots:
            os.makedirs(shots, exist_ok=True)
            screenshot(driver, os.path.join(shots, "web-page.png"), 1280, False)
            screenshot(driver, os.path.join(shots, "web-page-phone.png"), 390, True)
            print(f"ok - screenshots in {shots}")
        errors = [entry["message"] for entry in driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
        assert not errors, f"the console says: {errors}"
    except Exception:
        print(beacon.log())
        raise


def main():
    program = os.path.abspath(sys.argv[1])
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory(prefix="varnel-beacon-page-") as scratch:
        run(program, shots, scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
