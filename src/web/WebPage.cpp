#include "web/WebPage.h"

namespace varnel {

namespace {

constexpr std::string_view Html = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Varnel beacon</title>
<link rel="icon" href="/favicon.svg" type="image/svg+xml">
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header class="top">
  <div class="ident">
    <div class="label">Varnel beacon</div>
    <h1 id="station">&nbsp;</h1>
  </div>
  <div id="state" class="state" data-state="">connecting</div>
  <div class="controls">
    <button id="pause" type="button">Pause</button>
    <button id="resume" type="button">Resume</button>
  </div>
</header>
<div id="problem" class="banner" hidden>
  <strong>The beacon refused an edit of its settings:</strong> <span id="problem-text"></span>
</div>
<div id="notice" class="notice" role="status" hidden></div>
<main class="grid">
  <section class="card">
    <h2>Sending now</h2>
    <p id="now-idle" class="muted">Nothing is being sent.</p>
    <div id="now" hidden>
      <div class="big"><span id="now-kind"></span> <span id="now-entry" class="muted"></span></div>
      <dl>
        <dt>Cycle</dt><dd id="now-cycle"></dd>
        <dt>Since</dt><dd id="now-since"></dd>
        <dt>Until</dt><dd id="now-until"></dd>
      </dl>
      <div class="progress"><div id="now-bar"></div></div>
    </div>
  </section>
  <section class="card">
    <h2>Next transmission</h2>
    <p id="next-none" class="muted">None planned.</p>
    <div id="next" hidden>
      <div class="big"><span id="next-time"></span> <span class="unit">UTC</span></div>
      <p id="next-in" class="muted"></p>
      <dl>
        <dt>Kind</dt><dd id="next-kind"></dd>
        <dt>Dial</dt><dd id="next-dial"></dd>
      </dl>
    </div>
  </section>
  <section class="card">
    <h2>Transmitter</h2>
    <dl>
      <dt>Keyed</dt><dd><span id="keyed" class="pill"></span></dd>
      <dt>Keying</dt><dd id="ptt"></dd>
      <dt>Sound device</dt><dd id="device"></dd>
    </dl>
  </section>
  <section class="card">
    <h2>Clock</h2>
    <dl>
      <dt>State</dt><dd><span id="sync" class="pill"></span></dd>
      <dt>Estimated error</dt><dd id="clock-error"></dd>
      <dt>Start errors</dt><dd id="errors-text"></dd>
    </dl>
    <div id="errors" class="bars" aria-hidden="true"></div>
  </section>
  <section class="card">
    <h2>Cycles</h2>
    <dl>
      <dt>Sent</dt><dd id="sent"></dd>
      <dt>Not sent</dt><dd id="skipped"></dd>
      <dt>Running for</dt><dd id="uptime"></dd>
    </dl>
  </section>
  <section id="timetable-card" class="card" hidden>
    <h2>Timetable</h2>
    <table>
      <thead><tr><th>#</th><th>Kind</th><th>Every</th><th>At</th><th>Dial</th></tr></thead>
      <tbody id="timetable"></tbody>
    </table>
  </section>
  <section id="preview-card" class="card wide" hidden>
    <h2>Preview</h2>
    <img id="preview" alt="The preview of the running settings">
  </section>
  <section class="card wide">
    <h2>Log</h2>
    <pre id="log"></pre>
  </section>
</main>
<footer>
  <span id="link" class="link">connecting</span>
  <span id="clock"></span>
</footer>
<div id="token-dialog" class="overlay" hidden>
  <form id="token-form" class="dialog">
    <h2>Token</h2>
    <p id="token-why"></p>
    <label for="token">The beacon's token</label>
    <input id="token" type="password" autocomplete="off" spellcheck="false" required>
    <p class="muted">It is the text in the file web.token in the station folder.</p>
    <div class="buttons">
      <button id="token-cancel" type="button" class="plain">Cancel</button>
      <button id="token-ok" type="submit">OK</button>
    </div>
  </form>
</div>
</body>
</html>
)HTML";

constexpr std::string_view Style = R"CSS(:root {
  --bg: #eef1f5; --card: #ffffff; --text: #17202a; --muted: #5d6b7a; --line: #d5dbe3;
  --accent: #1f5fae; --send: #c0392b; --wait: #1f5fae; --pause: #6b7684; --sync: #b7791f;
  --good: #2e7d32;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #10151b; --card: #18212b; --text: #e4e9ef; --muted: #93a1b0; --line: #2a3744;
    --accent: #5aa0f0; --send: #e5534b; --wait: #4b8fe0; --pause: #8a96a3; --sync: #d69e2e;
    --good: #4caf50;
  }
}
* { box-sizing: border-box; }
[hidden] { display: none !important; }
html { -webkit-text-size-adjust: 100%; }
body {
  margin: 0; background: var(--bg); color: var(--text);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
}
.top {
  display: flex; align-items: center; gap: 16px; flex-wrap: wrap;
  padding: 14px 20px; background: var(--card); border-bottom: 1px solid var(--line);
}
.ident { flex: 1 1 auto; min-width: 0; }
.label { font-size: 12px; text-transform: uppercase; letter-spacing: .08em; color: var(--muted); }
h1 {
  margin: 0; font: 700 30px/1.15 ui-monospace, "DejaVu Sans Mono", monospace;
  letter-spacing: .04em; overflow-wrap: anywhere;
}
.state {
  padding: 6px 14px; border-radius: 999px; font-weight: 700; color: #fff;
  background: var(--pause); white-space: nowrap;
}
.state[data-state="sending"] { background: var(--send); }
.state[data-state="waiting"] { background: var(--wait); }
.state[data-state="paused"] { background: var(--pause); }
.state[data-state="waiting-for-sync"] { background: var(--sync); }
.state[data-state="sending"]::before {
  content: ""; display: inline-block; width: 9px; height: 9px; margin-right: 8px;
  border-radius: 50%; background: #fff; animation: blink 1.2s infinite;
}
@keyframes blink { 50% { opacity: .25; } }
.controls { display: flex; gap: 8px; }
button {
  font: inherit; font-weight: 600; padding: 8px 18px; border-radius: 8px; cursor: pointer;
  border: 1px solid var(--accent); background: var(--accent); color: #fff; min-height: 40px;
}
button.plain, button:disabled { background: transparent; color: var(--accent); }
button:disabled { opacity: .45; cursor: default; }
.banner, .notice { margin: 12px 20px 0; padding: 10px 14px; border-radius: 8px; }
.banner { background: #fdecea; color: #7f1d1d; border: 1px solid #f5c2bd; }
.notice { background: var(--card); border: 1px solid var(--line); }
.grid { display: grid; gap: 14px; padding: 14px 20px; grid-template-columns: repeat(4, 1fr); }
#timetable-card { grid-column: span 3; }
.card {
  background: var(--card); border: 1px solid var(--line); border-radius: 10px;
  padding: 12px 16px 14px; min-width: 0;
}
.wide { grid-column: 1 / -1; }
h2 {
  margin: 0 0 8px; font-size: 12px; font-weight: 700; text-transform: uppercase;
  letter-spacing: .08em; color: var(--muted);
}
.big { font-size: 24px; font-weight: 700; font-variant-numeric: tabular-nums; }
.unit { font-size: 14px; color: var(--muted); font-weight: 600; }
.muted { color: var(--muted); }
p { margin: 4px 0; }
dl { display: grid; grid-template-columns: auto 1fr; gap: 4px 14px; margin: 8px 0 0; }
dt { color: var(--muted); }
dd { margin: 0; overflow-wrap: anywhere; font-variant-numeric: tabular-nums; }
.pill {
  display: inline-block; padding: 1px 10px; border-radius: 999px; font-size: 13px;
  font-weight: 700; border: 1px solid currentColor;
}
.pill.on { color: var(--send); }
.pill.off { color: var(--muted); }
.pill.good { color: var(--good); }
.pill.bad { color: var(--sync); }
.progress { height: 6px; margin-top: 10px; border-radius: 3px; background: var(--line); }
.progress > div { height: 100%; width: 0; border-radius: 3px; background: var(--send); }
.bars {
  display: flex; align-items: flex-end; gap: 4px; height: 44px; margin-top: 10px;
  border-bottom: 1px solid var(--line);
}
.bars > div { flex: 1 1 0; max-width: 22px; min-height: 2px; background: var(--accent);
  border-radius: 2px 2px 0 0; }
.bars > div.late { background: var(--sync); }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { text-align: left; padding: 4px 8px 4px 0; border-bottom: 1px solid var(--line); }
th { color: var(--muted); font-weight: 600; font-size: 13px; }
td.dial { white-space: nowrap; }
#preview {
  display: block; max-width: 100%; height: auto; border-radius: 6px; background: #000;
  image-rendering: auto;
}
pre#log {
  margin: 0; max-height: 320px; overflow: auto; padding: 10px; border-radius: 6px;
  background: #0f1419; color: #d7dee6; font: 12.5px/1.5 ui-monospace, "DejaVu Sans Mono", monospace;
  white-space: pre-wrap; overflow-wrap: anywhere;
}
footer {
  display: flex; justify-content: space-between; gap: 12px; padding: 4px 20px 20px;
  color: var(--muted); font-size: 13px; font-variant-numeric: tabular-nums;
}
.link::before {
  content: ""; display: inline-block; width: 8px; height: 8px; margin-right: 6px;
  border-radius: 50%; background: var(--sync);
}
.link.live::before { background: var(--good); }
.link.offline::before { background: var(--send); }
.overlay {
  position: fixed; inset: 0; display: flex; align-items: center; justify-content: center;
  background: rgba(10, 15, 20, .55); padding: 16px;
}
.dialog {
  width: min(420px, 100%); background: var(--card); color: var(--text); border-radius: 12px;
  padding: 18px 20px; box-shadow: 0 10px 40px rgba(0, 0, 0, .35);
}
.dialog label { display: block; margin: 10px 0 4px; font-weight: 600; }
.dialog input {
  width: 100%; font: 15px ui-monospace, "DejaVu Sans Mono", monospace; padding: 9px 10px;
  border: 1px solid var(--line); border-radius: 8px; background: var(--bg); color: var(--text);
}
.buttons { display: flex; justify-content: flex-end; gap: 8px; margin-top: 12px; }
@media (max-width: 1100px) {
  .grid { grid-template-columns: repeat(2, 1fr); }
  #timetable-card { grid-column: span 1; }
}
@media (max-width: 600px) {
  .top { padding: 12px 14px; gap: 10px; }
  h1 { font-size: 26px; }
  .controls { width: 100%; }
  .controls button { flex: 1; }
  .grid { grid-template-columns: 1fr; padding: 12px 14px; gap: 12px; }
  #timetable-card { grid-column: auto; }
  .banner, .notice { margin: 12px 14px 0; }
  footer { padding: 4px 14px 16px; }
}
)CSS";

constexpr std::string_view Script = R"JS("use strict";
// The beacon's page: the status comes as server-sent events (/events), or by asking
// /status.json every second when those fail. Every value goes in as text (textContent), never
// as markup. The token is asked for once and kept for the browser tab (sessionStorage).
(function () {
  const TokenKey = "varnel.token";
  const $ = (id) => document.getElementById(id);
  let token = sessionStorage.getItem(TokenKey) || "";
  let readNeedsToken = false; // learnt from a 401 on reading: the server listens beyond loopback
  let status = null;
  let events = null;
  let polling = null;
  let previewShown = undefined;
  let tokenAnswer = null; // resolves the open token dialog

  function text(id, value) { $(id).textContent = value; }
  function show(id, on) { $(id).hidden = !on; }
  function readQuery() { return readNeedsToken && token ? "token=" + encodeURIComponent(token) : ""; }
  function readHeaders() { return readNeedsToken && token ? { Authorization: "Bearer " + token } : {}; }

  function two(n) { return String(n).padStart(2, "0"); }
  function utcTime(date) {
    return two(date.getUTCHours()) + ":" + two(date.getUTCMinutes()) + ":" + two(date.getUTCSeconds());
  }
  function utcDay(date) { return date.toISOString().slice(0, 10); }
  function span(seconds) {
    seconds = Math.max(0, Math.round(seconds));
    const d = Math.floor(seconds / 86400), h = Math.floor(seconds / 3600) % 24;
    const m = Math.floor(seconds / 60) % 60, s = seconds % 60;
    if (d > 0) return d + " d " + h + " h " + m + " min";
    if (h > 0) return h + " h " + m + " min";
    if (m > 0) return m + " min " + s + " s";
    return s + " s";
  }
  // One decimal after the sign `minus`; a figure that rounds to zero has no sign: "0.0", never
  // "-0.0".
  function tenths(value, minus) {
    const digits = Math.abs(value).toFixed(1);
    return (value < 0 && digits !== "0.0" ? minus : "") + digits;
  }
  function ms(value) { return tenths(value, "\u2212") + " ms"; }
  function dial(mhz) { return mhz === null || mhz === undefined ? "\u2014" : mhz.toFixed(6) + " MHz"; }
  function stateWords(state) { return String(state || "").replace(/-/g, " "); }

  function render(s) {
    status = s;
    document.title = s.station + " \u00b7 " + stateWords(s.state);
    text("station", s.station || "\u2014");
    const state = $("state");
    state.textContent = stateWords(s.state);
    state.dataset.state = s.state;
    $("pause").disabled = s.paused;
    $("resume").disabled = !s.paused;

    show("problem", s.settingsProblem !== null && s.settingsProblem !== undefined);
    text("problem-text", s.settingsProblem || "");

    const c = s.current;
    show("now", !!c);
    show("now-idle", !c);
    if (c) {
      text("now-kind", c.kind);
      text("now-entry", c.entry === null ? "" : "entry " + c.entry);
      text("now-cycle", String(c.cycle));
      text("now-since", utcTime(new Date(c.since)) + " UTC");
      text("now-until", utcTime(new Date(c.until)) + " UTC");
    }

    const n = s.next;
    show("next", !!n);
    show("next-none", !n);
    if (n) {
      text("next-time", utcTime(new Date(n.utc)));
      text("next-kind", n.kind);
      text("next-dial", dial(n.dial));
    }

    const keyed = $("keyed");
    keyed.textContent = s.keyed ? "keyed" : "not keyed";
    keyed.className = "pill " + (s.keyed ? "on" : "off");
    text("ptt", s.pttMethod || "\u2014");
    text("device", s.device || "\u2014");

    const sync = $("sync");
    sync.textContent = s.clock.synchronised ? "synchronised" : "not synchronised";
    sync.className = "pill " + (s.clock.synchronised ? "good" : "bad");
    text("clock-error", ms(s.clock.estimatedErrorMs));
    renderErrors(s.lastStartErrorsMs || []);

    text("sent", String(s.sent));
    text("skipped", String(s.skipped));
    text("uptime", span(s.uptimeS));

    renderTimetable(s.timetable || []);
    renderPreview(s.preview);
    renderLog(s.log || []);
    tick();
  }

  function renderErrors(errors) {
    text("errors-text", errors.length ? errors.map((e) => tenths(e, "-")).join("  ") + " ms" : "none yet");
    const bars = $("errors");
    bars.replaceChildren();
    const top = Math.max(5, ...errors.map((e) => Math.abs(e)));
    for (const e of errors) {
      const bar = document.createElement("div");
      bar.style.height = Math.max(4, (Math.abs(e) / top) * 100) + "%";
      if (Math.abs(e) > 10) bar.className = "late";
      bar.title = ms(e);
      bars.appendChild(bar);
    }
    show("errors", errors.length > 0);
  }

  function renderTimetable(entries) {
    show("timetable-card", entries.length > 0);
    const body = $("timetable");
    body.replaceChildren();
    entries.forEach((entry, i) => {
      const row = document.createElement("tr");
      for (const value of [String(i + 1), entry.kind, entry.every, entry.at, dial(entry.dial)]) {
        const cell = document.createElement("td");
        cell.textContent = value;
        row.appendChild(cell);
      }
      row.lastChild.className = "dial";
      body.appendChild(row);
    });
  }

  function renderPreview(version) {
    if (version === previewShown) return;
    previewShown = version;
    show("preview-card", version !== null && version !== undefined);
    if (version === null || version === undefined) return;
    const query = readQuery();
    $("preview").src = "/preview.png?v=" + encodeURIComponent(version) + (query ? "&" + query : "");
  }

  function renderLog(lines) {
    const log = $("log");
    const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    const joined = lines.join("\n");
    if (log.textContent !== joined) {
      log.textContent = joined;
      if (atEnd) log.scrollTop = log.scrollHeight;
    }
  }

  // Once a second: the clock, the countdown and the cycle's progress.
  function tick() {
    const now = new Date();
    text("clock", utcDay(now) + " " + utcTime(now) + " UTC");
    if (!status) return;
    if (status.next) {
      const at = new Date(status.next.utc);
      const left = (at - now) / 1000;
      const day = utcDay(at) === utcDay(now) ? "" : " \u00b7 " + utcDay(at);
      text("next-in", (left > 0 ? "in " + span(left) : "due now") + day);
    }
    if (status.current) {
      const since = Date.parse(status.current.since), until = Date.parse(status.current.until);
      const part = until > since ? Math.min(1, Math.max(0, (now - since) / (until - since))) : 0;
      $("now-bar").style.width = (part * 100).toFixed(1) + "%";
    }
  }

  function link(state, words) {
    const el = $("link");
    el.className = "link " + state;
    el.textContent = words;
  }

  function notice(words) {
    text("notice", words);
    show("notice", !!words);
  }

  // The token dialog: resolves with the token given, or null on Cancel.
  function askToken(why) {
    if (tokenAnswer) closeDialog(null); // one question at a time
    text("token-why", why);
    $("token").value = "";
    show("token-dialog", true);
    $("token").focus();
    return new Promise((resolve) => { tokenAnswer = resolve; });
  }
  function closeDialog(answer) {
    show("token-dialog", false);
    const resolve = tokenAnswer;
    tokenAnswer = null;
    if (resolve) resolve(answer);
  }
  function forgetToken() {
    token = "";
    sessionStorage.removeItem(TokenKey);
  }

  // Reading: "ok", "token" when the server wants the token for reading (it listens beyond
  // loopback) and has none or a wrong one, "fail" when it could not be asked.
  async function poll() {
    for (;;) {
      let answer;
      try {
        answer = await fetch("/status.json", { cache: "no-store", headers: readHeaders() });
      } catch (e) {
        link("offline", "no answer from the beacon");
        return "fail";
      }
      if (answer.status === 401) {
        const tried = readNeedsToken && token;
        readNeedsToken = true;
        if (token && !tried) continue; // the kept token, sent for reading too
        forgetToken();
        return "token";
      }
      if (!answer.ok) {
        link("offline", "the beacon answered " + answer.status);
        return "fail";
      }
      render(await answer.json());
      return "ok";
    }
  }

  function startPolling() {
    if (polling) return;
    link("polling", "updating every second");
    polling = setInterval(async () => {
      const result = await poll();
      if (result === "ok") link("polling", "updating every second");
      else if (result === "token" && !tokenAnswer) startReading();
    }, 1000);
  }

  function openEvents() {
    if (typeof EventSource === "undefined") { startPolling(); return; }
    const query = readQuery();
    events = new EventSource("/events" + (query ? "?" + query : ""));
    events.onmessage = (e) => { render(JSON.parse(e.data)); link("live", "live"); };
    events.onerror = () => {
      if (events && events.readyState === EventSource.CLOSED) {
        events = null;
        startPolling();
      } else {
        link("offline", "reconnecting");
      }
    };
  }

  function stopReading() {
    if (events) { events.close(); events = null; }
    if (polling) { clearInterval(polling); polling = null; }
  }

  async function startReading() {
    stopReading();
    for (;;) {
      const result = await poll();
      if (result === "ok") { openEvents(); return; }
      if (result === "fail") { startPolling(); return; }
      link("offline", "waiting for the token");
      const given = await askToken("This beacon's page needs its token to show the status.");
      if (!given) return;
      keepToken(given);
    }
  }

  function keepToken(given) {
    token = given;
    sessionStorage.setItem(TokenKey, token);
  }

  // Pause and resume always bring the token; a 401 forgets it and asks again.
  async function control(what) {
    let why = what === "pause" ? "Pausing the beacon needs its token." : "Resuming the beacon needs its token.";
    for (;;) {
      if (!token) {
        const given = await askToken(why);
        if (!given) return;
        keepToken(given);
      }
      let answer;
      try {
        answer = await fetch("/" + what, { method: "POST", headers: { Authorization: "Bearer " + token } });
      } catch (e) {
        notice("The beacon did not answer.");
        return;
      }
      if (answer.status === 401) {
        forgetToken();
        why = "That token was wrong. Try again.";
        continue;
      }
      let body = {};
      try { body = await answer.json(); } catch (e) { /* not JSON: the status says it */ }
      if (answer.ok) notice(what === "pause" ? "The beacon pauses." : "The beacon resumes.");
      else notice("The beacon refused: " + (body.problem || "HTTP " + answer.status));
      return;
    }
  }

  document.addEventListener("DOMContentLoaded", () => {
    $("pause").addEventListener("click", () => control("pause"));
    $("resume").addEventListener("click", () => control("resume"));
    $("token-form").addEventListener("submit", (e) => {
      e.preventDefault();
      const given = $("token").value.trim();
      if (given) closeDialog(given);
    });
    $("token-cancel").addEventListener("click", () => closeDialog(null));
    document.addEventListener("keydown", (e) => { if (e.key === "Escape" && tokenAnswer) closeDialog(null); });
    setInterval(tick, 1000);
    tick();
    startReading();
  });
})();
)JS";

constexpr std::string_view Icon = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<rect width="32" height="32" rx="7" fill="#1f5fae"/>
<path d="M6 22h5v-6h4v6h4v-10h4v10h3" fill="none" stroke="#fff" stroke-width="2.5"
 stroke-linejoin="round" stroke-linecap="round"/>
</svg>
)SVG";

}  // namespace

std::string_view WebPageHtml() { return Html; }
std::string_view WebPageScript() { return Script; }
std::string_view WebPageStyle() { return Style; }
std::string_view WebPageIcon() { return Icon; }

}  // namespace varnel
