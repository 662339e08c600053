"use strict";
// The beacon's page: the status comes as server-sent events (/events: the whole status, then
// what changed), or by asking /status.json every second when those fail. The browser's tabs of
// one beacon share one event stream (a browser has only six connections for one server): one
// tab leads, reads it and passes each status on to the others.
// Every value goes in as text (textContent), never as markup. The token is asked for once and
// kept for the browser tab (sessionStorage). When nothing has come from the beacon for a few
// seconds, the page says at the top that it does not answer, and shows what it said last as
// past, not as now.
(function () {
  const TokenKey = "varnel.token";
  const SilentMs = 3500; // the beacon says something at least every 2 s while it runs
  const PreviewTries = 10; // a picture being made is asked for again, once a second
  const $ = (id) => document.getElementById(id);
  let token = sessionStorage.getItem(TokenKey) || "";
  let readNeedsToken = false; // learnt from a 401 on reading: the server listens beyond loopback
  let status = null;
  let events = null;
  let polling = null;
  let previewShown = undefined;
  let previewTries = 0;
  let tokenAnswer = null; // resolves the open token dialog
  let heard = 0; // Date.now() when the beacon last said something
  let silent = false;
  let tabs = null; // the channel to the page's other tabs, where the browser has one
  let leading = false; // this tab reads the stream for all
  const Me = Math.random(); // of two tabs that lead, the one with the larger number gives way
  const AnswerMs = 500; // a tab that leads answers a new one at once
  const LeaderQuietMs = 3500; // the tab that leads passes a status on at least every 2 s
  let leaderHeard = 0; // Date.now() when a leading tab was last heard
  let reading = { state: "", words: "" }; // how this tab reads: "live", "updating every second"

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
    if (silent) renderSilence();
    tick();
  }

  // The change events carry only the fields that changed, and the log's new lines.
  function merge(change) {
    if (!status) return null;
    const s = Object.assign({}, status, change);
    if (change.logAdded) s.log = (status.log || []).concat(change.logAdded).slice(-100);
    delete s.logAdded;
    return s;
  }

  // The smallest of 1, 2, 5, 10, 20 ... ms that holds every error.
  function errorScale(errors) {
    const most = Math.max(1, ...errors.map((e) => Math.abs(e)));
    for (let decade = 1; ; decade *= 10)
      for (const step of [1, 2, 5]) if (step * decade >= most) return step * decade;
  }

  // Late starts above the line, early ones below, on a scale that says its milliseconds.
  function renderErrors(errors) {
    text("errors-text", errors.length ? errors.map((e) => tenths(e, "-")).join("  ") + " ms" : "none yet");
    const top = errorScale(errors);
    text("errors-top", "+" + top + " ms");
    text("errors-bottom", "\u2212" + top + " ms");
    const bars = $("error-bars");
    bars.replaceChildren();
    for (const e of errors) {
      const bar = document.createElement("div");
      const level = document.createElement("span");
      level.style.height = (Math.min(1, Math.abs(e) / top) * 50).toFixed(1) + "%";
      level.style[e < 0 ? "top" : "bottom"] = "50%";
      bar.appendChild(level);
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
    previewTries = 0;
    show("preview-card", version !== null && version !== undefined);
    if (version === null || version === undefined) return;
    loadPreview();
  }
  function loadPreview() {
    const query = readQuery();
    $("preview").src = "/preview.png?v=" + encodeURIComponent(previewShown) +
      (previewTries ? "&try=" + previewTries : "") + (query ? "&" + query : "");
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

  // What the beacon said last is not what it does now: the state and the transmitter are
  // unknown, and nothing is due.
  function renderSilence() {
    const state = $("state");
    state.textContent = "not answering";
    state.dataset.state = "gone";
    const keyed = $("keyed");
    keyed.textContent = "unknown";
    keyed.className = "pill off";
  }

  function setSilent(on) {
    if (on === silent) return;
    silent = on;
    $("cards").classList.toggle("stale", on);
    show("gone", on);
    if (on) {
      text("gone-text", "Nothing has come from it since " + utcTime(new Date(heard)) +
        " UTC; below is what it said then. The page keeps trying.");
      renderSilence();
    } else if (status) {
      render(status);
    }
  }

  function hear() {
    heard = Date.now();
    setSilent(false);
  }

  // Once a second: the clock, the countdown and the cycle's progress, and the silence.
  function tick() {
    const now = new Date();
    text("clock", utcDay(now) + " " + utcTime(now) + " UTC");
    if (heard && now - heard > SilentMs) setSilent(true);
    if (!status) return;
    if (status.next) {
      const at = new Date(status.next.utc);
      const left = (at - now) / 1000;
      const day = utcDay(at) === utcDay(now) ? "" : " \u00b7 " + utcDay(at);
      text("next-in", silent ? "" : (left > 0 ? "in " + span(left) : "due now") + day);
    }
    if (status.current) {
      const since = Date.parse(status.current.since), until = Date.parse(status.current.until);
      const part = until > since ? Math.min(1, Math.max(0, (now - since) / (until - since))) : 0;
      $("now-bar").style.width = silent ? "0" : (part * 100).toFixed(1) + "%";
    }
    // The tab that led has closed, or is frozen in the background: this one takes the lead.
    if (tabs && !leading && leaderHeard && now - leaderHeard > LeaderQuietMs) lead();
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

  // A status read by this tab: shown, and passed on to the other tabs when this one leads.
  function got(s, state, words) {
    hear();
    render(s);
    link(state, words);
    reading = { state: state, words: words };
    if (tabs && leading) tabs.postMessage({ from: Me, status: s, state: state, words: words });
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
      got(await answer.json(), "polling", "updating every second");
      return "ok";
    }
  }

  function startPolling() {
    if (polling) return;
    link("polling", "updating every second");
    polling = setInterval(async () => {
      const result = await poll();
      if (result === "token" && !tokenAnswer) startReading();
    }, 1000);
  }

  function openEvents() {
    if (typeof EventSource === "undefined") { startPolling(); return; }
    const query = readQuery();
    events = new EventSource("/events" + (query ? "?" + query : ""));
    events.onmessage = (e) => got(JSON.parse(e.data), "live", "live");
    events.addEventListener("change", (e) => {
      const s = merge(JSON.parse(e.data));
      if (s) got(s, "live", "live");
    });
    events.onerror = () => {
      if (events && events.readyState === EventSource.CLOSED) {
        events = null;
        startPolling();
      } else {
        link("offline", "reconnecting");
      }
    };
  }

  function lead() {
    leading = true;
    stopReading();
    openEvents();
  }

  // One stream for all of this browser's tabs of the beacon: a new tab asks who leads, and
  // leads itself when no tab answers.
  function follow() {
    if (typeof BroadcastChannel === "undefined") { lead(); return; }
    if (tabs) return; // already following, or leading
    tabs = new BroadcastChannel("varnel-status");
    tabs.onmessage = (e) => {
      const m = e.data;
      if (m.ask) {
        if (leading && status) tabs.postMessage(Object.assign({ from: Me, status: status }, reading));
        return;
      }
      if (leading) {
        if (m.from > Me) return;
        leading = false; // the other leads
        stopReading();
      }
      leaderHeard = Date.now();
      hear();
      render(m.status);
      link(m.state, m.words + " (through another tab)");
    };
    tabs.postMessage({ ask: Me });
    setTimeout(() => { if (!leaderHeard && !leading) lead(); }, AnswerMs);
  }

  function stopReading() {
    if (events) { events.close(); events = null; }
    if (polling) { clearInterval(polling); polling = null; }
  }

  async function startReading() {
    stopReading();
    for (;;) {
      const result = await poll();
      if (result === "ok") { if (leading) openEvents(); else follow(); return; }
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
    // A picture still being made (503) is asked for again a second later.
    $("preview").addEventListener("error", () => {
      if (previewShown === null || previewShown === undefined || previewTries >= PreviewTries) return;
      const version = previewShown;
      setTimeout(() => {
        if (version !== previewShown) return;
        previewTries += 1;
        loadPreview();
      }, 1000);
    });
    setInterval(tick, 1000);
    tick();
    startReading();
  });
})();
