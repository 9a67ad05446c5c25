// The page: a form for the parameter file, a spectrum to choose or drop,
// and the program's run in a Web Worker, whose output it shows, plots and
// offers for download. Every rule of reading and every number comes from
// the program itself; the page only shows them.
"use strict";

const $ = (id) => document.getElementById(id);
const WORKER_URL = URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" }));

let worker = null;
let rows = [];          // [{key, label, unit}], the program's table of parameter rows
let chosenFiles = null; // the files chosen, given back to the input where a new choice is cancelled
let spectra = [];       // [{name, file}], the files chosen, in order; the worker reads them
let plots = [];
let pendingConfig = new Map(); // id -> {request, resolve}
let configRequests = 0;
// The runs: each request has a number, and only the latest one's result is
// shown; a request while another runs ends the worker that runs it.
let requested = 0;
let running = 0;
let rerun = null;
window.holvaneTimings = null;

// A number for reading on an axis or in a legend: 2.5e9, not 2,500,000,000.
function readable(v) {
  if (v == null || !Number.isFinite(v)) return v == null ? "" : String(v);
  if (v === 0) return "0";
  const a = Math.abs(v);
  if (a >= 1e5 || a < 1e-3) {
    const [mantissa, exponent] = v.toExponential(3).split("e");
    return mantissa.replace(/\.?0+$/, "") + "e" + Number(exponent);
  }
  return String(Number(v.toPrecision(4)));
}

function field(i) {
  return $("row-" + rows[i].key);
}

// The form's numbers, each field's text as typed, one for each row.
function formNumbers() {
  return rows.map((r, i) => field(i).value);
}

// A question for the worker about a parameter file: the text the program
// writes of the form's numbers ("config text"), or what it reads in a
// file's text or bytes, or in the form's numbers ("read config").
function askWorker(request) {
  return new Promise((resolve) => {
    const id = ++configRequests;
    const message = { ...request, id };
    pendingConfig.set(id, { message, resolve });
    worker.postMessage(message);
  });
}

// The parameter file the run reads, as the program writes it of the form's
// numbers: each at the start of its row, the row's name after it.
const configText = () => askWorker({ type: "config text", numbers: formNumbers() });
const readConfig = (config) => askWorker({ type: "read config", config });

// The most memory the program may take in the page [MiB], where the
// page's address asks for less than the browser's own limit
// (holvane.html?memory-mb=512).
const MEMORY_MB = Number(new URLSearchParams(location.search).get("memory-mb")) || null;

// A worker of the program's; the requests for the form that the last one
// had not answered go to it again.
function startWorker() {
  worker = new Worker(WORKER_URL);
  worker.onmessage = onMessage;
  worker.onerror = (event) => {
    event.preventDefault();
    workerFailed({ cause: event.message || "the worker stopped" });
  };
  worker.postMessage({ type: "start", memoryMB: MEMORY_MB });
  for (const { message } of pendingConfig.values()) worker.postMessage(message);
}

const megabytes = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

// A run that ended the worker (out of memory, say): its message, with how
// far it had read, and a fresh worker for the next run.
function workerFailed({ cause, outOfMemory, read, memory, limit }) {
  const size = spectra.reduce((n, s) => n + s.file.size, 0);
  if (read === undefined) read = $("progress").value * size;
  const why = outOfMemory
    ? `out of memory (the program had ${megabytes(memory)} and needed more than the ${megabytes(limit)} it may take)`
    : cause;
  running = 0;
  worker.terminate();
  startWorker();
  showFailure(`The run stopped: ${why}, after reading ${megabytes(read)} of ${megabytes(size)} of spectra.` +
    " The page is ready for the next run.");
}

// What the program makes of a parameter file (its text or bytes, or the
// form's numbers where it is null): its numbers as written, or the row it
// stops at and its message.
async function judge(text = null) {
  const answer = await readConfig(text === null ? { numbers: formNumbers() } : text);
  if (answer.startsWith("row ")) {
    const newline = answer.indexOf("\n");
    return { badRow: Number(answer.slice(4, newline)), message: answer.slice(newline + 1).trimEnd() };
  }
  return { values: answer.trimEnd().split("\n") };
}

function showConfigMessage(verdict) {
  rows.forEach((_, i) => field(i).setAttribute("aria-invalid", String(verdict.badRow === i + 1)));
  $("config-message").hidden = !verdict.message;
  $("config-message").textContent = verdict.message || "";
}

// Fills the form from a parameter file (its text, or its bytes as loaded),
// read by the program's own reading: a file the program would refuse
// leaves the form as it was, and the page says why.
async function fillFrom(text, loaded = false) {
  const verdict = await judge(text);
  if (verdict.values) verdict.values.forEach((v, i) => { field(i).value = v; });
  if (loaded && !verdict.values) verdict.message = `The file was refused, and the form keeps its values: ${verdict.message}`;
  showConfigMessage(verdict);
  if (verdict.values) changed("the parameter file");
  return verdict;
}

// The form as the program would read it, said as it is typed; only the
// answer to the latest text counts.
let checks = 0;
async function checkForm() {
  const mine = ++checks;
  const verdict = await judge();
  if (mine === checks) showConfigMessage(verdict);
}

function buildForm(rowsText) {
  rows = rowsText.trimEnd().split("\n").map((line) => {
    const [key, label, unit] = line.split("\t");
    return { key, label, unit };
  });
  const box = $("rows");
  for (const r of rows) {
    const row = document.createElement("div");
    row.className = "row";
    const label = document.createElement("label");
    label.htmlFor = "row-" + r.key;
    // The program's echo keeps "[mkm]"; the form says what it means.
    label.textContent = `${r.label} ${r.unit === "[mkm]" ? "[µm]" : r.unit}`;
    const input = document.createElement("input");
    input.id = "row-" + r.key;
    input.name = r.key;
    input.type = "text";
    input.inputMode = "decimal";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.addEventListener("input", () => { checkForm(); changed(`the ${r.label.toLowerCase()}`); });
    input.addEventListener("keydown", (event) => { if (event.key === "Enter") $("run").click(); });
    row.append(label, input);
    box.append(row);
  }
}

function download(name, bytes, type) {
  const a = document.createElement("a");
  a.download = name;
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  document.body.append(a);
  a.click();
  a.remove();
}

// Ends the run under way, whose inputs are no longer those on the form:
// its worker goes, and with it anything it would still say.
function cancelRun() {
  if (!running) return;
  worker.terminate();
  startWorker();
  running = 0;
  requested++;
  $("progress").hidden = true;
}

function run() {
  clearTimeout(rerun);
  if (spectra.length === 0 || rows.length === 0) return;
  cancelRun();
  const id = ++requested;
  running = id;
  window.holvaneTimings = { chosen: performance.now() };
  $("progress").hidden = false;
  $("progress").value = 0;
  $("download-line").hidden = true;
  $("more-downloads").hidden = true;
  worker.postMessage({ type: "correct", id, numbers: formNumbers(), spectra, exact: $("exact").checked });
}

// The inputs have changed since the result shown or the run under way: the
// result is marked out of date and the run ended at once, and a new run
// starts once the form, as it then stands, is valid.
async function changed(what) {
  const shown = $("result").dataset.shown === "true";
  if (!shown && !running) return;
  cancelRun();
  if (shown) {
    $("result").classList.add("stale");
    $("stale").hidden = false;
    $("stale").textContent = `Out of date: ${what} changed since this result; a new run follows.`;
  }
  clearTimeout(rerun);
  rerun = setTimeout(async () => {
    const numbers = formNumbers().join("\n");
    const verdict = await judge();
    if (!verdict.badRow && numbers === formNumbers().join("\n")) run();
  }, 300);
}

function choose(files) {
  if (!files || files.length === 0) return;
  chosenFiles = [...files];
  changed("the spectrum");
  spectra = chosenFiles.map((file) => ({ name: file.name, file }));
  run();
}

// One .zip of these files ([{name, blob, size, crc}]), stored as they are
// (no compression), their names in UTF-8; the Blobs stay where the
// browser keeps them.
function zipOf(files) {
  const parts = [], central = [];
  let offset = 0;
  const header = (size) => { const b = new Uint8Array(size); return [b, new DataView(b.buffer)]; };
  for (const { name, blob, size, crc } of files) {
    const nameBytes = new TextEncoder().encode(name);
    const [local, l] = header(30);
    l.setUint32(0, 0x04034b50, true); l.setUint16(4, 20, true); l.setUint16(6, 0x0800, true);
    l.setUint32(14, crc, true); l.setUint32(18, size, true); l.setUint32(22, size, true);
    l.setUint16(26, nameBytes.length, true);
    const [entry, e] = header(46);
    e.setUint32(0, 0x02014b50, true); e.setUint16(4, 20, true); e.setUint16(6, 20, true);
    e.setUint16(8, 0x0800, true); e.setUint32(16, crc, true); e.setUint32(20, size, true);
    e.setUint32(24, size, true); e.setUint16(28, nameBytes.length, true); e.setUint32(42, offset, true);
    parts.push(local, nameBytes, blob);
    central.push(entry, nameBytes);
    offset += 30 + nameBytes.length + size;
  }
  const size = central.reduce((n, b) => n + b.length, 0);
  const [end, d] = header(22);
  d.setUint32(0, 0x06054b50, true); d.setUint16(8, files.length, true); d.setUint16(10, files.length, true);
  d.setUint32(12, size, true); d.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: "application/zip" });
}

function link(a, name, blob) {
  if (a.href) URL.revokeObjectURL(a.href);
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.textContent = `Download ${name}`;
}

function showConsole(printed) {
  const pre = $("console");
  pre.textContent = "";
  for (const line of printed) {
    const span = document.createElement("span");
    span.className = line.stream;
    span.textContent = line.text + "\n";
    pre.append(span);
  }
}

// One plot against wavelength, with an axis of its own for each series (the
// first on the left, a second on the right). Every plot has axes of the
// same widths on both sides, so that their wavelength axes line up, and a
// legend that names its series in their colours without hovering.
const AXIS_SIZE = 78;
// Half as tall as wide, but tall enough for the longest axis label at a
// phone's width (420 px) or at 200% zoom.
const plotHeight = (width) => Math.round(Math.max(300, Math.min(420, width * 0.5)));
function plot(element, series, data) {
  element.textContent = "";
  const width = Math.max(280, element.clientWidth);
  const axes = [{ label: "wavelength [nm]", values: (u, splits) => splits.map(readable) }];
  const scales = { x: { time: false } };
  const lines = [{ label: "wavelength [nm]", value: (u, v) => readable(v) }];
  series.forEach((s, i) => {
    scales[s.scale] = {};
    axes.push({ scale: s.scale, label: s.axis, side: i === 0 ? 3 : 1, values: (u, splits) => splits.map(readable),
      grid: { show: i === 0 }, size: AXIS_SIZE, stroke: s.colour });
    lines.push({ label: s.label, scale: s.scale, stroke: s.colour, width: 1.5, value: (u, v) => readable(v) });
  });
  if (series.length === 1) // an empty right axis, as wide as the others'
    axes.push({ scale: series[0].scale, side: 1, size: AXIS_SIZE, label: " ", values: () => [], grid: { show: false },
      ticks: { show: false } });
  const chart = new uPlot({ width, height: plotHeight(width), scales, axes, series: lines, legend: { live: false } }, data, element);
  plots.push({ chart, element });
}

function showPlots(result) {
  plots.forEach((p) => p.chart.destroy());
  plots = [];
  // By wavelength, as a plot reads it; lines without a finite value left out.
  const order = [...result.wavelength.keys()].filter((i) => Number.isFinite(result.wavelength[i]))
    .sort((i, j) => result.wavelength[i] - result.wavelength[j]);
  const x = order.map((i) => result.wavelength[i]);
  const finite = (v) => (Number.isFinite(v) ? v : null);
  const measured = order.map((i) => finite(result.measured[i]));
  const corrected = order.map((i) => finite(result.correctedValues[i]));
  const response = order.map((i) => finite(result.response[i]));
  // The correction itself: corrected / measured, 1 / response scaled.
  const correction = order.map((i) => finite(result.correctedValues[i] / result.measured[i]));
  plot($("spectrum-plot"), [
    { label: "measured", axis: "measured, as in the file", scale: "measured", colour: "#1a5fb4" },
    { label: "corrected", axis: "corrected × scaling factor", scale: "corrected", colour: "#c64600" }],
  [x, measured, corrected]);
  plot($("correction-plot"), [{ label: "corrected ÷ measured", axis: "corrected ÷ measured [m² sr]",
    scale: "correction", colour: "#813d9c" }], [x, correction]);
  plot($("response-plot"), [{ label: "response", axis: "response [per m² sr]", scale: "response",
    colour: "#26a269" }], [x, response]);
}

// A failed run's message where the figure would stand, with its reason
// under it, and no figure, no link and no plots.
function showFailure(message, reason = "") {
  $("progress").hidden = true;
  $("result").classList.remove("stale");
  $("stale").hidden = true;
  $("figure").textContent = "";
  $("figure-meaning").hidden = true;
  $("failure").hidden = false;
  $("failure").textContent = message;
  if (reason) {
    const why = document.createElement("span");
    why.className = "reason";
    why.textContent = reason;
    $("failure").append(document.createElement("br"), why);
  }
  $("download-line").hidden = true;
  $("more-downloads").hidden = true;
  plots.forEach((p) => p.chart.destroy());
  plots = [];
  $("plots").hidden = true;
  $("result").dataset.shown = "true";
}

function showResult(result) {
  if (result.id !== requested) return; // of a request superseded since
  running = 0;
  $("progress").hidden = true;
  $("result").classList.remove("stale");
  $("stale").hidden = true;
  showConsole(result.printed);
  const notes = $("notes");
  notes.textContent = "";
  // The run's report beside the figure: every note, each naming its
  // spectrum where there are several, and each spectrum's failure with its
  // reason under it.
  for (const note of result.notes) {
    const item = document.createElement("li");
    item.className = note.kind;
    item.textContent = note.text;
    notes.append(item);
  }
  notes.hidden = result.notes.length === 0;
  if (!result.figure) {
    const message = result.failure.find((l) => l.kind === "failure");
    const reason = result.failure.filter((l) => l.kind === "reason").map((l) => l.text).join("\n");
    showFailure((message ? message.text : "The run failed.") + (result.changedOnDisk
      ? " The browser reads a file only as it was when chosen: choose it again." : ""), reason);
    showConsole(result.printed);
    timed(result);
    return;
  }
  $("failure").hidden = true;
  $("plots").hidden = false;
  $("figure-meaning").hidden = !result.figure;
  $("figure-meaning").textContent = `${result.figureName}, the ratio of the responses, by ${
    result.exact ? "the exact integration (tanh-sinh quadrature)" : "the refining trapezoid rule"}`;
  $("result").dataset.shown = "true";
  $("figure").textContent = result.figure;
  const more = $("more-downloads");
  more.querySelectorAll("a").forEach((a) => URL.revokeObjectURL(a.href));
  more.textContent = "";
  more.hidden = true;
  // With one spectrum a link only for a completed run; with several, one
  // for each file written, and one .zip of them all.
  if (result.corrected && (result.status === 0 || result.files.length > 1)) {
    link($("download"), result.correctedName, result.corrected);
    $("download-line").hidden = false;
  }
  if (result.files.length > 1) {
    for (const file of [...result.files.slice(1), null]) {
      const item = document.createElement("li");
      const a = document.createElement("a");
      if (file) link(a, file.name, file.blob);
      else link(a, "holvane-corrected.zip", zipOf(result.files));
      if (!file) a.id = "download-zip";
      item.append(a);
      more.append(item);
    }
    more.hidden = false;
  }
  showPlots(result);
  timed(result);
}

// When the run's result was on screen, for the tests and the benchmark.
function timed(result) {
  const t = window.holvaneTimings;
  if (t) {
    t.runMs = result.runMs;
    t.plottedMs = performance.now() - t.chosen;
    t.status = result.status;
  }
}

async function onMessage(event) {
  const message = event.data;
  if (message.type === "ready") {
    if (rows.length > 0) return; // a fresh worker: the form stands
    buildForm(message.rows);
    await fillFrom(EXAMPLE_CONFIG);
    document.body.dataset.ready = "true";
  } else if (message.type === "config") {
    const pending = pendingConfig.get(message.id);
    pendingConfig.delete(message.id);
    if (pending) pending.resolve(message.text);
  } else if (message.type === "progress") {
    if (message.id === requested) $("progress").value = Math.max($("progress").value, message.share);
  } else if (message.type === "failed") {
    if (message.id === requested) workerFailed(message);
  } else if (message.type === "done") {
    showResult(message);
  }
}

startWorker();
$("spectrum").addEventListener("change", (event) => choose(event.target.files));
// The same file chosen again is read again: the input lets go of its files
// as its dialog opens, and takes them back where the choice is cancelled.
$("spectrum").addEventListener("click", (event) => { event.target.value = ""; });
$("spectrum").addEventListener("cancel", (event) => {
  if (!chosenFiles) return;
  const kept = new DataTransfer();
  chosenFiles.forEach((file) => kept.items.add(file));
  event.target.files = kept.files;
});
$("exact").addEventListener("change", () => { changed("the integration"); run(); });
// The same inputs again, the files read afresh; Enter in a field does the same.
$("run").addEventListener("click", () => run());
// The page's one file input is the spectrum's: the parameter file is
// chosen through one made for the moment.
$("load-config").addEventListener("click", () => {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = ".txt,text/plain";
  input.addEventListener("change", async () => {
    if (input.files[0]) await fillFrom(new Uint8Array(await input.files[0].arrayBuffer()), true);
  });
  input.click();
});
$("save-config").addEventListener("click", async () => download("holvaneconfig.txt", await configText(), "text/plain"));
$("example-config").addEventListener("click", () => fillFrom(EXAMPLE_CONFIG));
const drop = $("drop");
drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  if (event.dataTransfer.files.length) {
    $("spectrum").files = event.dataTransfer.files;
    choose(event.dataTransfer.files);
  }
});
window.addEventListener("resize", () => plots.forEach(({ chart, element }) => {
  const width = Math.max(280, element.clientWidth);
  chart.setSize({ width, height: plotHeight(width) });
}));
