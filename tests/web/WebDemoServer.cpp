// A web server with a pretend beacon, for the browser test and for a look at the page:
//
//   web_demo_server [--listen ADDRESS] [--token TOKEN]
//
// It prints "url http://127.0.0.1:PORT/" once it listens (port 0, the default, lets the
// system choose), "pause" and "resume" when the page asks, and changes from waiting to sending
// on SIGUSR1. SIGTERM or SIGINT ends it.
#include <cairo.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "web/WebServer.h"

namespace varnel {
namespace {

// Puts a real TWebServer in front of a station that keeps two flags and makes up the rest of its
// status. Main blocks the signals, starts the server, attaches it to the station and waits for
// signals, while a second thread republishes the status every 250 ms. Requests from the page,
// SIGUSR1 and that thread all end in Change, which logs and publishes under the station's lock.
// The signals must be blocked before a thread exists, and the station must let go of the server
// before the server is destroyed. This mutex keeps lines printed from different threads whole.
std::mutex OutputLock;

void Say(const std::string& line) {
  std::lock_guard lock(OutputLock);
  std::printf("%s\n", line.c_str());
  // A pipe makes stdout fully buffered, so without the flush a test reading the output would not
  // see the url line while the server runs.
  std::fflush(stdout);
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string LogTime(std::int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  return text;
}

// A grabber's picture of "DL0ABC" in FSK-CW: the keyed tone 5 Hz above the spacing tone.
std::string PreviewPng() {
  const int width = 960, height = 300;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.02, 0.03, 0.12);
  cairo_paint(cr);
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 9000; ++i) {
    const double level = unit(noise) * 0.25;
    cairo_set_source_rgb(cr, level * 0.3, level * 0.5, 0.15 + level);
    cairo_rectangle(cr, std::floor(unit(noise) * width), std::floor(unit(noise) * height), 2, 1);
    cairo_fill(cr);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_set_line_width(cr, 1);
  for (int y = 50; y < height; y += 50) {
    cairo_move_to(cr, 60, y + 0.5);
    cairo_line_to(cr, width, y + 0.5);
  }
  cairo_stroke(cr);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 0.75, 0.8, 0.9);
  for (int i = 0; i < 5; ++i) {
    const std::string label = std::to_string(1350 + 50 * (4 - i)) + " Hz";
    cairo_move_to(cr, 6, 54 + 50 * i);
    cairo_show_text(cr, label.c_str());
  }
  const char* morse = "-.. .-.. ----- .- -... -.-.";
  const double unitPx = 8.2, high = 118, low = 168;
  double x = 80;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Three strokes over each other make a glow: 9, 6 and 3 px wide, with opacity 0.25, 0.60 and
  // 0.95.
  auto trace = [&](double from, double to, double y) {
    for (int pass = 0; pass < 3; ++pass) {
      const double widthPx = 9 - 3 * pass;
      cairo_set_line_width(cr, widthPx);
      cairo_set_source_rgba(cr, 1, 0.85 - 0.2 * pass, 0.2 + 0.3 * pass, 0.25 + 0.35 * pass);
      cairo_move_to(cr, from, y);
      cairo_line_to(cr, to, y);
      cairo_stroke(cr);
    }
  };
  for (const char* c = morse; *c; ++c) {
    if (*c == ' ') {
      // The symbol before has already left one unit at the low tone, so two more make the
      // three-unit gap between letters. The whole text takes 76 units, about 623 px, and ends near
      // x = 703, inside the 960.
      trace(x, x + 2 * unitPx, low);
      x += 2 * unitPx;
      continue;
    }
    const double length = (*c == '-' ? 3 : 1) * unitPx;
    trace(x, x + length, high);
    trace(x + length, x + length + unitPx, low);
    x += length + unitPx;
  }
  cairo_set_font_size(cr, 12);
  cairo_set_source_rgb(cr, 0.9, 0.92, 1);
  cairo_move_to(cr, 80, 285);
  cairo_show_text(cr, "DL0ABC  QRSS3  10.139 900 MHz + audio");
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        // cairo hands the PNG over in pieces. A lambda passed as a C callback cannot capture, so
        // the string arrives through the closure pointer.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

class TDemoBeacon final : public IWebStation {
 public:
  explicit TDemoBeacon(std::int64_t startMs) : StartMs(startMs) {}

  // Change uses the server under the same lock, so once Attach(nullptr) returns, no call into the
  // old server is running or can start from here.
  void Attach(TWebServer* server) {
    std::lock_guard lock(Lock);
    Server = server;
  }

  bool Pause(std::string&) override {
    Say("pause");
    Change([](TDemoBeacon& b) { b.Paused = true; }, "paused from the web page");
    return true;
  }
  bool Resume(std::string&) override {
    Say("resume");
    Change([](TDemoBeacon& b) { b.Paused = false; }, "resumed from the web page");
    return true;
  }
  void Warn(const std::string& line) override {
    Say("warning " + line);
    Change([](TDemoBeacon&) {}, "warning: " + line);
  }
  void StartSending() {
    Change([](TDemoBeacon& b) { b.Sending = true; },
           "cycle 42 QRSS (entry 1) sent, start error +1.1 ms");
  }
  // An empty log line adds nothing to the log; the publish alone moves the uptime and the times
  // on.
  void Tick() {
    Change([](TDemoBeacon&) {}, "");
  }

 private:
  template <typename F>
  void Change(F change, const std::string& logLine) {
    // Held until the publish is done, so statuses go out in the order of their changes. The mutex
    // is not recursive: neither the change nor the server's two calls may come back into Change or
    // Attach on this thread.
    std::lock_guard lock(Lock);
    change(*this);
    if (!Server) return;
    if (!logLine.empty()) Server->AddLogLine(LogTime(NowMs()) + " " + logLine);
    Server->Publish(Status());
  }

  TWebStatus Status() const {
    const std::int64_t now = NowMs();
    const std::int64_t minute = 60000;
    TWebStatus s;
    s.Station = "DL0ABC";
    s.PttMethod = "serial /dev/ttyUSB0 RTS";
    s.Device = "hw:CARD=CODEC,DEV=0";
    s.Clock = {true, 0.8};
    // A first sample a little early too, and one early by less than a twentieth of a
    // millisecond: shown as 0.0, without a sign.
    s.LastStartErrorsMs = {1.2, 0.9, 1.4, 1.1, -0.04, 1.3, 1.0, 1.2, -0.3, 1.1};
    s.UptimeS = (now - StartMs) / 1000 + 3 * 3600 + 17 * 60;
    s.Sent = Sending ? 42 : 41;
    s.Skipped = 1;
    s.Paused = Paused;
    s.Timetable = {{"QRSS", "20 min", ":00", 10.1399}, {"WSPR", "20 min", ":10", 10.1387}};
    // Whole minutes, two back: at 12:34:56 the cycle began at 12:32:00 and ends at 12:42:00. The
    // times move with the clock, so the end stays 7 to 8 minutes away.
    const std::int64_t since = now / minute * minute - 2 * minute;
    // Pausing hides a cycle being sent but leaves Sending alone, so after a resume the status
    // shows it again.
    if (Paused) {
      s.State = TWebState::Paused;
    } else if (Sending) {
      s.State = TWebState::Sending;
      s.Keyed = true;
      s.Current = TWebCurrent{"QRSS", 1, 42, since, since + 10 * minute};
      s.Next = TWebNext{since + 10 * minute, "WSPR", 10.1387};
    } else {
      s.State = TWebState::Waiting;
      s.Next = TWebNext{since + 10 * minute, "QRSS", 10.1399};
    }
    return s;
  }

  std::mutex Lock;
  TWebServer* Server = nullptr;
  const std::int64_t StartMs;
  bool Sending = false;
  bool Paused = false;
};

int Main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0", token = "demo-token-0123456789";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--listen") == 0) listen = argv[i + 1];
    if (std::strcmp(argv[i], "--token") == 0) token = argv[i + 1];
  }
  TWebAddress address;
  if (listen.ends_with(":0")) {  // ParseWebAddress wants a real port; 0 is for tests
    address.Host = listen.substr(0, listen.size() - 2);
  } else {
    std::string error;
    const auto parsed = ParseWebAddress(listen, error);
    if (!parsed) {
      std::fprintf(stderr, "web_demo_server: %s\n", error.c_str());
      return 2;
    }
    address = *parsed;
  }

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGUSR1, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  // Threads inherit the mask, so the server's and the ticker's leave these signals to sigwait
  // below. Unblocked, SIGUSR1 would by default end the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Declared before the server and so destroyed after it: a request may still call the station
  // while the server shuts down.
  TDemoBeacon beacon(NowMs());
  std::string error;
  auto server = TWebServer::Start({address, token}, beacon, error);
  if (!server) {
    std::fprintf(stderr, "web_demo_server: %s\n", error.c_str());
    return 2;
  }
  server->SetPreviewSource(PreviewPng, "demo settings");
  const std::int64_t start = NowMs();
  for (const char* line : {"varnel-cli beacon: DL0ABC on hw:CARD=CODEC,DEV=0, keying serial "
                           "/dev/ttyUSB0 RTS",
                           "the clock is synchronised (estimated error 0.8 ms)",
                           "cycle 40 QRSS (entry 1) sent, start error +1.0 ms",
                           "cycle 41 WSPR (entry 2) sent, start error +1.2 ms"})
    server->AddLogLine(LogTime(start) + " " + line);
  beacon.Attach(server.get());
  beacon.Tick();
  // Printed after the first publish, so whoever connects on reading it finds a status.
  Say("url " + server->Url());

  std::atomic<bool> running{true};
  std::thread ticker([&] {
    while (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      beacon.Tick();
    }
  });
  for (;;) {
    int signal = 0;
    sigwait(&signals, &signal);
    // SIGHUP ends the loop like SIGTERM and SIGINT.
    if (signal == SIGUSR1) {
      beacon.StartSending();
      continue;
    }
    break;
  }
  // The ticker sees the flag within about 250 ms. It is joined first, then the station is
  // detached, as the server is destroyed on return and a late request must not publish to it.
  running = false;
  ticker.join();
  beacon.Attach(nullptr);
  return 0;
}

}  // namespace
}  // namespace varnel

int main(int argc, char** argv) { return varnel::Main(argc, argv); }
