// The page: a form for the parameter file, a spectrum to choose or drop,
// and the program's run in a Web Worker, whose output it shows, plots and
// offers for download. Every rule of reading and every number comes from
// the program itself; the page only shows them.
"use strict";

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent],
  { type: "text/javascript" })));

let rows = [];          // [{key, label, unit}], the program's table of parameter rows
let spectrum = null;    // {name, bytes}
let plots = [];
let pendingConfig = new Map();
let configRequests = 0;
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

// The parameter file the run reads: each field's text at the start of its
// row, as the program reads it, and the row's name after it.
function configText() {
  return rows.map((r, i) => `${field(i).value}   ${r.label} ${r.unit}\n`).join("");
}

function readConfig(text) {
  return new Promise((resolve) => {
    const id = ++configRequests;
    pendingConfig.set(id, resolve);
    worker.postMessage({ type: "read config", id, config: text });
  });
}

// What the program makes of a parameter file: its numbers as written, or
// the row it stops at and its message.
async function judge(text) {
  const answer = await readConfig(text);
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

async function fillFrom(text) {
  const verdict = await judge(text);
  if (verdict.values) verdict.values.forEach((v, i) => { field(i).value = v; });
  showConfigMessage(verdict);
  return verdict;
}

// The form as the program would read it, said as it is typed; only the
// answer to the latest text counts.
let checks = 0;
async function checkForm() {
  const mine = ++checks;
  const verdict = await judge(configText());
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
    label.textContent = `${r.label} ${r.unit}`;
    const input = document.createElement("input");
    input.id = "row-" + r.key;
    input.name = r.key;
    input.type = "text";
    input.inputMode = "decimal";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.addEventListener("input", checkForm);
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

function run() {
  if (!spectrum || rows.length === 0) return;
  window.holvaneTimings = { chosen: performance.now() };
  $("progress").hidden = false;
  $("progress").value = 0;
  $("download-line").hidden = true;
  worker.postMessage({ type: "correct", config: configText(), spectrum: spectrum.bytes, name: spectrum.name,
    exact: $("exact").checked });
}

function choose(file) {
  if (!file) return;
  file.arrayBuffer().then((buffer) => {
    spectrum = { name: file.name, bytes: new Uint8Array(buffer) };
    run();
  });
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

function plot(element, series, data) {
  element.textContent = "";
  const width = Math.max(280, element.clientWidth);
  const axes = [{ label: "wavelength [nm]", values: (u, splits) => splits.map(readable) }];
  const scales = { x: { time: false } };
  const lines = [{ label: "wavelength [nm]", value: (u, v) => readable(v) }];
  series.forEach((s, i) => {
    scales[s.scale] = {};
    axes.push({ scale: s.scale, label: s.label, side: i === 0 ? 3 : 1, values: (u, splits) => splits.map(readable),
      grid: { show: i === 0 }, size: 70 });
    lines.push({ label: s.label, scale: s.scale, stroke: s.colour, width: 1.5, value: (u, v) => readable(v) });
  });
  const chart = new uPlot({ width, height: Math.round(Math.min(420, width * 0.5)), scales, axes, series: lines },
    data, element);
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
  plot($("spectrum-plot"), [{ label: "measured", scale: "measured", colour: "#1a5fb4" },
    { label: "corrected", scale: "corrected", colour: "#c64600" }], [x, measured, corrected]);
  plot($("response-plot"), [{ label: "response [per m² sr]", scale: "response", colour: "#26a269" }], [x, response]);
}

function showResult(result) {
  $("progress").hidden = true;
  showConsole(result.printed);
  $("figure").textContent = result.figure ? `Suppression 450nm/600nm: ${result.figure}` : "";
  if (result.status === 0 && result.corrected) {
    const a = $("download");
    if (a.href) URL.revokeObjectURL(a.href);
    a.href = URL.createObjectURL(new Blob([result.corrected], { type: "text/plain" }));
    a.download = result.correctedName;
    a.textContent = `Download ${result.correctedName}`;
    $("download-line").hidden = false;
  }
  showPlots(result);
  const t = window.holvaneTimings;
  if (t) {
    t.runMs = result.runMs;
    t.plottedMs = performance.now() - t.chosen;
    t.status = result.status;
  }
}

worker.onmessage = async (event) => {
  const message = event.data;
  if (message.type === "ready") {
    buildForm(message.rows);
    await fillFrom(EXAMPLE_CONFIG);
    document.body.dataset.ready = "true";
  } else if (message.type === "config") {
    pendingConfig.get(message.id)(message.text);
    pendingConfig.delete(message.id);
  } else if (message.type === "progress") {
    $("progress").value = message.share;
  } else if (message.type === "done") {
    showResult(message);
  }
};

$("spectrum").addEventListener("change", (event) => choose(event.target.files[0]));
$("exact").addEventListener("change", run);
// The page's one file input is the spectrum's: the parameter file is
// chosen through one made for the moment.
$("load-config").addEventListener("click", () => {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = ".txt,text/plain";
  input.addEventListener("change", async () => {
    if (input.files[0]) await fillFrom(await input.files[0].text());
  });
  input.click();
});
$("save-config").addEventListener("click", () => download("holvaneconfig.txt", configText(), "text/plain"));
$("example-config").addEventListener("click", () => fillFrom(EXAMPLE_CONFIG));
const drop = $("drop");
drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  if (event.dataTransfer.files.length) {
    $("spectrum").files = event.dataTransfer.files;
    choose(event.dataTransfer.files[0]);
  }
});
window.addEventListener("resize", () => plots.forEach(({ chart, element }) => {
  const width = Math.max(280, element.clientWidth);
  chart.setSize({ width, height: Math.round(Math.min(420, width * 0.5)) });
}));
