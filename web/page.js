// The page: a form for the parameter file, a spectrum to choose or drop,
// and the program's run in a Web Worker, whose output it shows, plots and
// offers for download. Every rule of reading and every number comes from
// the program itself; the page only shows them.
"use strict";

const $ = (id) => document.getElementById(id);
const WORKER_URL = URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" }));

let worker = null;
let spare = null;       // a worker loaded in advance, to take over at once from one ended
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
let runsAsked = 0;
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

// A worker of the program's, loading the WebAssembly at once.
function newWorker() {
  const w = new Worker(WORKER_URL);
  w.onmessage = onMessage;
  w.onerror = (event) => {
    event.preventDefault();
    if (w === worker) workerFailed({ cause: event.message || "the worker stopped" });
  };
  w.postMessage({ type: "start", memoryMB: MEMORY_MB });
  return w;
}

// The worker that runs from now on: the spare, loaded in advance, so that
// the next run starts without loading the WebAssembly again; the requests
// for the form that the last one had not answered go to it again, and a
// new spare starts loading.
function nextWorker() {
  if (worker) worker.terminate();
  worker = spare || newWorker();
  for (const { message } of pendingConfig.values()) worker.postMessage(message);
  spare = newWorker();
}

// Memory and sizes in one unit: MiB, as the page's address asks for memory.
const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;

// A run that ended the worker (out of memory, say): its message, with how
// far it had read, what the program had printed, and the spare worker for
// the next run.
function workerFailed({ cause, outOfMemory, read, memory, limit, printed }) {
  const size = spectra.reduce((n, s) => n + s.file.size, 0);
  if (read === undefined) read = $("progress").value * size;
  const why = outOfMemory
    ? `out of memory (the program had ${mebibytes(memory)} and needed more than the ${mebibytes(limit)} it may take)`
    : cause;
  running = 0;
  nextWorker();
  showFailure(`The run stopped: ${why}, after reading ${mebibytes(read)} of ${mebibytes(size)} of spectra.` +
    " The page is ready for the next run.");
  if (printed) showConsole(printed);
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

// The program's refusal of the form's own values, said of the field as the
// form labels it (the program speaks of rows of its parameter file), with
// what to write where the program says it.
// A row's unit as the form shows it: the program's echo keeps "[mkm]"; the
// form, its labels and its messages alike, says what it means.
function shownUnit(unit) {
  return unit === "[mkm]" ? "[µm]" : unit;
}

function fieldMessage(verdict) {
  if (!verdict.badRow) return verdict;
  const row = rows[verdict.badRow - 1];
  const writeAs = /write it as "(\S*)/.exec(verdict.message || "");
  const message = `${row.label} ${shownUnit(row.unit)}: the program does not read this value as a number` +
    (writeAs ? `; write it as "${writeAs[1]}"` : "");
  return { ...verdict, message };
}

// Fills the form from a parameter file (its text, or its bytes as loaded),
// read by the program's own reading: a file the program would refuse
// leaves the form as it was, and the page says why.
async function fillFrom(text, loaded = false) {
  const verdict = await judge(text);
  if (verdict.values) verdict.values.forEach((v, i) => { field(i).value = v; });
  if (loaded && !verdict.values) {
    // The file's row is wrong, not the form's field: the form as it stands
    // keeps its own marks.
    const form = await judge();
    showConfigMessage({ badRow: form.badRow,
      message: `The file was refused, and the form keeps its values: ${verdict.message}` });
    return verdict;
  }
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
  if (mine === checks) showConfigMessage(fieldMessage(verdict));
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
    label.textContent = `${r.label} ${shownUnit(r.unit)}`;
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
  nextWorker();
  running = 0;
  requested++;
  $("progress").hidden = true;
  $("stop").hidden = true;
}

// Stop: the run under way ended at once, and said so where its result
// would stand; nothing of it is offered.
$("stop").addEventListener("click", () => {
  if (!running) return;
  cancelRun();
  showFailure("The run was stopped before it ended: nothing was corrected. Run again, or choose the spectra" +
    " again, for a new run.");
});

// A run on the inputs as they stand, once the program reads the form: while
// it does not, no run starts, whatever asked for one, and the form says why.
let staleWhat = "the form"; // what changed since the result shown, as its line says

async function run() {
  clearTimeout(rerun);
  if (spectra.length === 0 || rows.length === 0) return;
  cancelRun();
  const chosen = performance.now();
  const asked = ++runsAsked;
  const verdict = await judge();
  if (asked !== runsAsked) return; // a later request stands
  if (verdict.badRow) {
    showConfigMessage(fieldMessage(verdict));
    // No run until the form is mended: the line says so, not that one follows.
    if ($("result").dataset.shown === "true" && !$("stale").hidden)
      $("stale").textContent = `Out of date: ${staleWhat} changed since this result; mend the marked field, and a` +
        " new run follows.";
    return;
  }
  const id = ++requested;
  running = id;
  window.holvaneTimings = { chosen };
  $("progress").hidden = false;
  $("progress").value = 0;
  $("stop").hidden = false;
  $("download-line").hidden = true;
  $("more-downloads").hidden = true;
  worker.postMessage({ type: "correct", id, numbers: formNumbers(), spectra, method: chosenMethod() });
}

// The inputs have changed since the result shown or the run under way: the
// result is marked out of date and the run ended at once, and a new run
// starts once the form, as it then stands, is valid.
async function changed(what) {
  const shown = $("result").dataset.shown === "true";
  // Once spectra are chosen, a change always asks for a run: also where the
  // first run was ended by an invalid field, or none started.
  if (spectra.length === 0 && !running) return;
  cancelRun();
  staleWhat = what;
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
    // No run until the form is mended: the line says so, not that one follows.
    else if (verdict.badRow && shown)
      $("stale").textContent = `Out of date: ${what} changed since this result; mend the marked field, and a` +
        " new run follows.";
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

// One plot against wavelength: its series on one axis, with a legend that
// names them in their colours without hovering, and the quantity with its
// unit in the plot's heading. The value axis on the left is as wide as its
// widest tick label and there is none on the right, so that the plot area
// takes the rest of the width (over 300 px on a 420 px screen). Axis text
// is 14 px and ticks keep their labels apart, so that both read at a
// phone's width and at 200%.
const AXIS_FONT = "14px system-ui, sans-serif";
const LABEL_FONT = "600 14px system-ui, sans-serif";
const measureContext = document.createElement("canvas").getContext("2d");
function axisWidth(u, values) {
  measureContext.font = AXIS_FONT;
  const widest = Math.max(0, ...(values || []).map((v) => measureContext.measureText(v).width));
  // At least as wide as half the wavelength axis's first label, which is
  // centred on the axes' corner: an empty plot's ticks whole too.
  return Math.max(40, Math.ceil(widest) + 14); // the tick and a gap
}
// Half as tall as wide, but tall enough to read at a phone's width (420
// px) or at 200% zoom.
const plotHeight = (width) => Math.round(Math.max(300, Math.min(420, width * 0.5)));
function plot(element, series, data) {
  element.textContent = "";
  const width = Math.max(280, element.clientWidth);
  const axis = { font: AXIS_FONT, labelFont: LABEL_FONT, values: (u, splits) => splits.map(readable) };
  const axes = [{ ...axis, label: "wavelength [nm]", space: 60 },
    { ...axis, scale: "y", size: axisWidth, labelSize: 0, space: 40 }];
  const lines = [{ label: "wavelength [nm]", value: (u, v) => readable(v) }];
  for (const s of series)
    lines.push({ label: s.label, scale: "y", stroke: s.colour, width: 1.5, value: (u, v) => readable(v) });
  const chart = new uPlot({ width, height: plotHeight(width), scales: { x: { time: false }, y: {} }, axes,
    series: lines, legend: { live: false }, padding: [12, 12, 0, 0] }, data, element);
  plots.push({ chart, element });
}

// Each value over by, the gaps (null) left as they are.
const over = (values, by) => values.map((v) => (v === null ? null : v / by));

// Values of 10^4 and more, or below 10^-2, over the power of ten of the
// largest: that power as the heading writes it ("10⁹ "), and the values.
const SUPERSCRIPT = { "-": "⁻", 0: "⁰", 1: "¹", 2: "²", 3: "³", 4: "⁴", 5: "⁵", 6: "⁶", 7: "⁷", 8: "⁸", 9: "⁹" };
function inPowerOfTen(values) {
  const largest = Math.max(0, ...values.filter(Number.isFinite).map(Math.abs));
  const power = largest > 0 ? Math.floor(Math.log10(largest)) : 0;
  if (!Number.isFinite(power) || (power < 4 && power > -3)) return ["", values];
  const scale = 10 ** power;
  const written = "10" + [...String(power)].map((c) => SUPERSCRIPT[c]).join("") + " ";
  return [written, over(values, scale)];
}

// The wavelength nearest to 550 nm among the points, where both series are
// finite numbers other than 0, for the spectra's common scale; else none.
const REFERENCE_NM = 550;
function referenceIndex(x, a, b) {
  let best = -1;
  for (let i = 0; i < x.length; i++) {
    if (!(a[i] && b[i] && Number.isFinite(a[i]) && Number.isFinite(b[i]))) continue;
    if (best < 0 || Math.abs(x[i] - REFERENCE_NM) < Math.abs(x[best] - REFERENCE_NM)) best = i;
  }
  return best;
}

// Where the wavelengths jump by far more than their spacing elsewhere (a
// tenth of the whole range, or twenty times the median step): the
// stretches [from, to] without data, each between two lines.
function emptyStretches(x) {
  if (x.length < 3) return [];
  const steps = [];
  for (let i = 1; i < x.length; i++) steps.push(x[i] - x[i - 1]);
  const median = [...steps].sort((a, b) => a - b)[Math.floor(steps.length / 2)];
  const range = x[x.length - 1] - x[0];
  const gaps = [];
  steps.forEach((step, i) => {
    if (step > 20 * median && step > range / 10) gaps.push([x[i], x[i + 1]]);
  });
  return gaps;
}

// The plots' points with a break in each empty stretch: a point of no
// value there, which the plotting library leaves as a gap in every line.
function withGaps(order, x, gaps) {
  if (gaps.length === 0) return { order, x };
  const brokenOrder = [], brokenX = [];
  let g = 0;
  order.forEach((index, k) => {
    if (g < gaps.length && k > 0 && x[k - 1] === gaps[g][0] && x[k] === gaps[g][1]) {
      brokenOrder.push(-1);
      brokenX.push((gaps[g][0] + gaps[g][1]) / 2);
      g++;
    }
    brokenOrder.push(index);
    brokenX.push(x[k]);
  });
  return { order: brokenOrder, x: brokenX };
}

function showPlots(result) {
  plots.forEach((p) => p.chart.destroy());
  plots = [];
  // By wavelength, as a plot reads it; lines without a finite value left out.
  const sorted = [...result.wavelength.keys()].filter((i) => Number.isFinite(result.wavelength[i]))
    .sort((i, j) => result.wavelength[i] - result.wavelength[j]);
  const gaps = emptyStretches(sorted.map((i) => result.wavelength[i]));
  const { order, x } = withGaps(sorted, sorted.map((i) => result.wavelength[i]), gaps);
  const valueAt = (values, i) => (i < 0 ? null : values[i]);
  const finite = (v) => (Number.isFinite(v) ? v : null);
  const measured = order.map((i) => finite(valueAt(result.measured, i)));
  const corrected = order.map((i) => finite(valueAt(result.correctedValues, i)));
  const response = order.map((i) => finite(valueAt(result.response, i)));
  // The correction itself: corrected / measured, 1 / response scaled.
  const correction = order.map((i) => (i < 0 ? null : finite(result.correctedValues[i] / result.measured[i])));
  // Measured and corrected, each over its own value at the wavelength
  // nearest 550 nm, so that the correction's tilt shows on one axis; the
  // legend gives each value, in the file's units and the corrected ones.
  const at = referenceIndex(x, measured, corrected);
  if (at >= 0) {
    const m = measured[at], c = corrected[at], nm = readable(x[at]);
    $("spectrum-heading-text").textContent = `Measured and corrected spectrum, each relative to its value at ${nm} nm`;
    plot($("spectrum-plot"), [
      { label: `measured ÷ ${readable(m)} [the file's units]`, colour: "#1a5fb4" },
      { label: `corrected ÷ ${readable(c)} [measured units × m² sr]`, colour: "#c64600" }],
    [x, over(measured, m), over(corrected, c)]);
  } else {
    $("spectrum-heading-text").textContent = "Measured spectrum [the file's units]";
    plot($("spectrum-plot"), [{ label: "measured", colour: "#1a5fb4" }], [x, measured]);
  }
  // Large and small values in a power of ten that the heading gives, so
  // that the ticks stay short: 2.5, not 2.5e9.
  const [correctionPower, correctionShown] = inPowerOfTen(correction);
  $("correction-heading-text").textContent = `The correction: corrected ÷ measured [${correctionPower}m² sr]`;
  plot($("correction-plot"), [{ label: "corrected ÷ measured", colour: "#813d9c" }], [x, correctionShown]);
  const [responsePower, responseShown] = inPowerOfTen(response);
  $("response-heading-text").textContent = `Response [${responsePower}per m² sr]`;
  plot($("response-plot"), [{ label: "response", colour: "#26a269" }], [x, responseShown]);
  // Where the points are fewer than the lines, the caption says how; it
  // names the stretches without data, where the lines break.
  const caption = $("plots-caption");
  const points = x.length - gaps.length;
  const thinned = result.lines > points ? `The ${result.lines.toLocaleString("en")} data lines are drawn as ` +
    `${points.toLocaleString("en")} points: in each stretch of wavelengths about a pixel column wide, its ` +
    "first and last line and those of its least and largest measured value, so that every peak and trough " +
    "stays." : "";
  // The stretch's ends with the digits the data have (687.655, not 687.7).
  const empty = gaps.length === 0 ? "" : `No data ${gaps.map(([a, b]) => `from ${String(a)} to ${String(b)} nm`)
    .join(", ")}: the lines break there.`;
  // Plots with nothing in them say why.
  const nothing = corrected.some((v) => v !== null) ? ""
    : "No corrected value is a finite number (the notes say why): the plots of them are empty.";
  caption.textContent = [thinned, empty, nothing].filter(Boolean).join(" ");
  caption.hidden = caption.textContent === "";
}

// A failed run's message where the figure would stand, with its reason
// under it, and no figure, no link and no plots.
function showFailure(message, reason = "") {
  $("progress").hidden = true;
  $("stop").hidden = true;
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

// What the default integration's check found in this run, and what holds
// of every run: the rule can stop a pass earlier or later here than on
// Linux where its stop test is met on the edge of its tolerance, as the
// browser's mathematical functions differ from glibc's in their last bits.
function trapezoidCheck(notes) {
  const off = notes.filter((n) => n.kind === "accuracy" && /differs? from the exact/.test(n.text));
  // A number on one side only (the default's nan where the exact one has a
  // number, or the other way round) is a difference too, and no small one.
  const oneSided = notes.filter((n) => / integration gives (a number|numbers) and the \w+ one does not|the suppression figure is \S+ and the exact one /.test(n.text));
  const found = off.length > 0 || oneSided.length > 0
    ? "The run's check against the exact integration found " + [
      off.length > 0 ? "differences above 1e-3" : "",
      oneSided.length > 0 ? "numbers that one integration gives and the other does not" : ""]
      .filter(Boolean).join(", and ") + ", which its notes name."
    : "The run's check against the exact integration found no difference above 1e-3.";
  return found + " Where a refinement stops on the edge of its tolerance, a line's last digits can differ from" +
    " the Linux program's; the exact integration gives the same digits everywhere";
}

// The run's report beside the figure: every note, each naming its
// spectrum where there are several, and each spectrum's failure with its
// reason under it.
function showNotes(list) {
  const notes = $("notes");
  notes.textContent = "";
  const summary = list.find((n) => n.kind === "summary");
  $("run-summary").hidden = !summary;
  $("run-summary").textContent = summary ? summary.text : "";
  list = list.filter((n) => n.kind !== "summary");
  for (const note of list) {
    const item = document.createElement("li");
    item.className = note.kind;
    item.textContent = note.text;
    notes.append(item);
  }
  notes.hidden = list.length === 0;
}

// With one spectrum a link only for a completed run; with several, one
// for each file written, and one .zip of them all.
function showDownloads(result) {
  const more = $("more-downloads");
  more.querySelectorAll("a").forEach((a) => URL.revokeObjectURL(a.href));
  more.textContent = "";
  more.hidden = true;
  // Every corrected file the run put in place is offered, whatever became
  // of the others.
  if (result.corrected) {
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
}

function showResult(result) {
  if (result.id !== requested) return; // of a request superseded since
  running = 0;
  $("progress").hidden = true;
  $("stop").hidden = true;
  $("result").classList.remove("stale");
  $("stale").hidden = true;
  showConsole(result.printed);
  showNotes(result.notes);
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
  // Only spectra that were corrected are plotted: none, no plots.
  $("plots").hidden = result.plottable.length === 0;
  $("figure-meaning").hidden = !result.figure;
  $("figure-meaning").textContent = `${result.figureName}, the ratio of the responses, by ${
    methodOf(result.method).isDefault ? "the refining trapezoid rule. " + trapezoidCheck(result.notes)
      : "the " + methodOf(result.method).label}`;
  $("result").dataset.shown = "true";
  $("figure").textContent = result.figure;
  showDownloads(result);
  // With several spectra, the plots name the one they show, the first,
  // and offer the others the page can plot.
  shownResult = result;
  const several = result.spectra > 1;
  $("plots-name").hidden = !several;
  const choice = $("plotted-spectrum");
  choice.textContent = "";
  if (several) {
    result.plottable.forEach(({ name, k }, i) => choice.append(new Option(name, String(k), i === 0, i === 0)));
    $("plots-name-more").textContent = result.spectra > result.plottableLimit
      ? ` (of the run's ${result.spectra} spectra, the first ${result.plottableLimit} can be plotted)` : "";
  }
  showPlots(result);
  checkForm(); // the form's own state again, in place of a file's refusal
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

// The result shown, whose other spectra the plots may show.
let shownResult = null;
$("plotted-spectrum").addEventListener("change", (event) => {
  if (shownResult) worker.postMessage({ type: "plot", id: shownResult.id, k: Number(event.target.value) });
});

// The program's methods of integration, as its table lists them: one
// choice each, by its name, the default chosen first.
let methods = [];
function buildMethods(list) {
  methods = list;
  for (const m of methods) {
    const label = document.createElement("label");
    const input = document.createElement("input");
    input.type = "radio";
    input.name = "method";
    input.id = m.name;
    input.value = m.name;
    input.checked = m.isDefault;
    label.append(input, " " + m.label);
    $("methods").append(label);
  }
}
function chosenMethod() {
  const chosen = $("methods").querySelector("input:checked");
  return chosen ? chosen.value : methods.find((m) => m.isDefault).name;
}
function methodOf(name) {
  return methods.find((m) => m.name === name) || methods[0];
}

async function onMessage(event) {
  const message = event.data;
  if (message.type === "ready") {
    if (!spare) spare = newWorker(); // once the first is loaded
    if (rows.length > 0) return; // a fresh worker: the form stands
    buildForm(message.rows);
    buildMethods(message.methods);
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
  } else if (message.type === "points") {
    // Another spectrum of the result shown, plotted in its place.
    if (shownResult && message.id === shownResult.id) {
      shownResult = { ...shownResult, ...message, type: "done" };
      showPlots(shownResult);
    }
  }
}

worker = newWorker();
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
$("methods").addEventListener("change", () => { changed("the integration"); run(); });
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
