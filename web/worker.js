// The program in a Web Worker, so that a long run never holds up the page.
// Messages in: first {type: "start", memoryMB} (the most memory the
// program may take, or null for the browser's own limit); then
// {type: "read config", id, config} and {type: "correct", id, config,
// spectra ([{name, file}]), method (a method's name)}. Messages out:
// "ready" with the parameter rows and the methods, "config" with a parameter file as the program reads it,
// "progress" with the share of the run done, "done" with the exit status,
// every line the program printed (standard output and error stream, in
// order), the corrected files ([{name, blob, size, crc}], the first's also
// as correctedName and corrected), the first spectrum's data lines as
// corrected, the suppression figure and the notes, all as the program
// gives them, and whether a spectrum had changed on disk since it was
// chosen; "failed" where the program could not go on, with why, how far
// it had read and what it had printed.
"use strict";

let printed = [];
let program = null;
let loading = null;
let current = 0; // the request being run
// The program's methods of integration, in its table's order: {name,
// isDefault, label} each, for the page's list.
let methods = [];

// CRC-32 of the zip format (polynomial 0xEDB88320), for the page's .zip of
// several corrected files.
const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(crc, bytes) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return ~c >>> 0;
}

// The program's files on this side: the spectra chosen, read a piece at a
// time and never whole, and the corrected files as Blobs, which the
// browser keeps outside the worker's memory. The corrected file being
// written gathers in pieces that join its Blob every few megabytes.
const files = [];          // by handle: a File or Blob
const written = new Map(); // name -> {blob, size, crc}
const nothingWritten = () => ({ blob: new Blob([]), pieces: [], piecesSize: 0, size: 0, crc: 0 });
let writing = nothingWritten();
let wantCrc = false;
let bytesFetched = 0;      // of the spectra, in this run
let changedOnDisk = false; // a spectrum could not be read since it changed after it was chosen
const reader = new FileReaderSync();
const JOIN_BYTES = 32 << 20;

function joinPieces() {
  writing.blob = new Blob([writing.blob, ...writing.pieces], { type: "text/plain" });
  writing.pieces = [];
  writing.piecesSize = 0;
}

const pageFiles = {
  readPageFile(handle, at, buffer, size) {
    try {
      const bytes = new Uint8Array(reader.readAsArrayBuffer(files[handle].slice(at, at + size)));
      program.HEAPU8.set(bytes, buffer);
      bytesFetched += bytes.length;
      return bytes.length;
    } catch (error) {
      // The file has gone, or changed since it was chosen (the browser
      // reads only the file as it was chosen): the program's read error.
      changedOnDisk = true;
      return -1;
    }
  },
  takeWritten(bytes, size) {
    const piece = program.HEAPU8.slice(bytes, bytes + size);
    if (wantCrc) writing.crc = crc32(writing.crc, piece);
    writing.pieces.push(piece);
    writing.piecesSize += size;
    writing.size += size;
    if (writing.piecesSize >= JOIN_BYTES) joinPieces();
  },
  keepWritten(name) {
    joinPieces();
    files.push(writing.blob);
    written.set(name, { blob: writing.blob, size: writing.size, crc: writing.crc });
    pageFiles.forgetWritten();
    return files.length - 1;
  },
  forgetWritten() {
    writing = nothingWritten();
  },
};

// The most memory the program may take: what the page asks for, or what
// it was built to grow to.
let memoryLimit = 2 ** 31;

function load(memoryMB) {
  const settings = {
    print: (text) => printed.push({ stream: "out", text }),
    printErr: (text) => printed.push({ stream: "err", text }),
    onProgress: (share) => postMessage({ type: "progress", id: current, share }),
    ...pageFiles,
  };
  // The program's memory starts at 16 MiB, as it was built, and grows as
  // far as the page allows.
  if (memoryMB) {
    const pages = Math.max(256, memoryMB * 16); // of 64 KiB
    memoryLimit = pages * 65536;
    settings.wasmMemory = new WebAssembly.Memory({ initial: 256, maximum: pages });
  }
  return HolvaneModule(settings).then((module) => {
    program = module;
    methods = module.UTF8ToString(module._holvane_methods()).split("\n").filter(Boolean).map((line) => {
      const [name, isDefault, label] = line.split("\t");
      return { name, isDefault: isDefault === "1", label };
    });
    postMessage({ type: "ready", rows: module.UTF8ToString(module._holvane_rows()), methods });
    // The hot paths compiled to the browser's faster code while the page
    // waits for a spectrum: a first run as fast as the next.
    setTimeout(() => module._holvane_warm(), 0);
  });
}

// A C string of the program's: UTF-8 in the WebAssembly memory, freed by the caller.
function cString(text) {
  const size = program.lengthBytesUTF8(text) + 1;
  const at = program._malloc(size);
  program.stringToUTF8(text, at, size);
  return at;
}

function bytesIn(bytes) {
  const at = program._malloc(Math.max(1, bytes.length));
  program.HEAPU8.set(bytes, at);
  return at;
}

function doubles(at, count) {
  return new Float64Array(program.HEAPF64.buffer, at, count).slice();
}

// The parameter file the program writes of these numbers, each as typed.
function configOf(numbers) {
  const at = cString(numbers.join("\n"));
  const text = program.UTF8ToString(program._holvane_config_text(at));
  program._free(at);
  return text;
}

// A parameter file's text, or its bytes as a file holds them, or the one
// the program writes of these numbers ({numbers}).
function readConfig(config) {
  if (config.numbers) config = configOf(config.numbers);
  const bytes = typeof config === "string" ? new TextEncoder().encode(config) : config;
  const at = bytesIn(bytes);
  const text = program.UTF8ToString(program._holvane_read_config(at, bytes.length));
  program._free(at);
  return text;
}

function correct({ id, numbers, spectra, method }) {
  const config = configOf(numbers);
  printed = [];
  current = id;
  program._holvane_forget();
  files.length = 0;
  written.clear();
  bytesFetched = 0;
  changedOnDisk = false;
  wantCrc = spectra.length > 1;
  // A spectrum named like the parameter file is still a spectrum: the form
  // alone is the run's parameter file.
  spectra = spectra.map((s) => (s.name === "holvaneconfig.txt" ? { ...s, name: "./" + s.name } : s));
  for (const { name, file } of spectra) {
    files.push(file);
    const nameAt = cString(name);
    program._holvane_put_file(nameAt, files.length - 1, file.size);
    program._free(nameAt);
  }
  const configBytes = new TextEncoder().encode(config);
  const configAt = bytesIn(configBytes);
  const namesAt = cString(spectra.map((s) => s.name).join("\n"));
  const methodAt = cString(method);
  const started = performance.now();
  const status = program._holvane_run(configAt, configBytes.length, namesAt, methodAt);
  const runMs = performance.now() - started;
  const corrected = [];
  const done = []; // whether each spectrum's corrected file was put in place
  for (const { name } of spectra) {
    const nameAt = cString(name);
    const correctedName = program.UTF8ToString(program._holvane_corrected_name(nameAt));
    program._free(nameAt);
    const file = written.get(correctedName);
    if (file) corrected.push({ name: correctedName.replace(/^\.\//, ""), ...file });
    done.push(Boolean(file));
  }
  // The spectra the page can plot (the first sixteen) that were corrected,
  // by their names and their places in the run; the plots show the first.
  const limit = program._holvane_plottable();
  const plottable = spectra.slice(0, limit).map((s, k) => ({ name: s.name.replace(/^\.\//, ""), k }))
    .filter(({ k }) => done[k]);
  const count = plottable.length && plottable[0].k !== 0 ? program._holvane_plot(plottable[0].k)
    : program._holvane_shown_count();
  const lines = program._holvane_shown_lines();
  const result = {
    type: "done", id, method, status, printed, runMs, files: corrected, changedOnDisk, lines,
    correctedName: corrected.length ? corrected[0].name : null,
    plotted: plottable.length ? plottable[0].name : null, spectra: spectra.length,
    plottable, plottableLimit: limit,
    corrected: corrected.length ? corrected[0].blob : null,
    wavelength: doubles(program._holvane_shown_wavelengths(), count),
    measured: doubles(program._holvane_shown_measured(), count),
    response: doubles(program._holvane_shown_responses(), count),
    correctedValues: doubles(program._holvane_shown_corrected(), count),
    figure: program.UTF8ToString(program._holvane_shown_figure()),
    figureName: program.UTF8ToString(program._holvane_figure_name()),
    notes: kindLines(program.UTF8ToString(program._holvane_shown_notes())),
    failure: kindLines(program.UTF8ToString(program._holvane_shown_failure())),
  };
  for (const at of [configAt, namesAt, methodAt]) program._free(at);
  return result;
}

// The program's "kind<TAB>text" lines as {kind, text}.
function kindLines(text) {
  return text.split("\n").filter(Boolean)
    .map((line) => ({ kind: line.slice(0, line.indexOf("\t")), text: line.slice(line.indexOf("\t") + 1) }));
}

onmessage = async (event) => {
  const request = event.data;
  if (request.type === "start") {
    loading = load(request.memoryMB);
    return;
  }
  await loading;
  if (request.type === "read config") {
    postMessage({ type: "config", id: request.id, text: readConfig(request.config) });
    return;
  }
  if (request.type === "config text") {
    postMessage({ type: "config", id: request.id, text: configOf(request.numbers) });
    return;
  }
  if (request.type === "plot") {
    // Another spectrum of the last run on the plots: its points.
    const count = program._holvane_plot(request.k);
    const points = {
      type: "points", id: request.id, k: request.k, lines: program._holvane_shown_lines(),
      wavelength: doubles(program._holvane_shown_wavelengths(), count),
      measured: doubles(program._holvane_shown_measured(), count),
      response: doubles(program._holvane_shown_responses(), count),
      correctedValues: doubles(program._holvane_shown_corrected(), count),
    };
    postMessage(points, [points.wavelength.buffer, points.measured.buffer, points.response.buffer,
      points.correctedValues.buffer]);
    return;
  }
  let result;
  try {
    result = correct(request);
  } catch (error) {
    // The program cannot go on in this worker: how far it got, and why.
    // What the WebAssembly runtime said as it stopped ("Aborted()") is none
    // of the program's lines: the page says why in the program's words.
    const own = printed.filter((p) => !/^(Aborted\(|Cannot enlarge memory|RuntimeError)/.test(p.text));
    postMessage({ type: "failed", id: request.id, cause: String(error && error.message || error),
      outOfMemory: Boolean(program.outOfMemory), read: bytesFetched, memory: program.HEAPU8.length,
      limit: memoryLimit, printed: own });
    return;
  }
  postMessage(result, [result.wavelength.buffer, result.measured.buffer, result.response.buffer,
    result.correctedValues.buffer]);
};
