// The program in a Web Worker, so that a long run never holds up the page.
// Messages in: {config, spectra ([{name, bytes}]), exact}. Messages out:
// "ready" with the parameter rows, "progress" with the share of the
// spectrum read, and "done" with the exit status, every line the program
// printed (standard output and error stream, in order), the corrected
// files' names and bytes (the first's also as correctedName and corrected),
// the first spectrum's data lines as corrected, the suppression figure and
// the notes, all as the program gives them.
"use strict";

let printed = [];
let program = null;
let current = 0; // the request being run
// The program's methods of integration: the default one, and the other
// that the page's switch asks for.
let methods = { default: null, other: null };

const loading = HolvaneModule({
  print: (text) => printed.push({ stream: "out", text }),
  printErr: (text) => printed.push({ stream: "err", text }),
  onProgress: (share) => postMessage({ type: "progress", id: current, share }),
}).then((module) => {
  program = module;
  for (const line of module.UTF8ToString(module._holvane_methods()).split("\n").filter(Boolean)) {
    const [name, isDefault] = line.split("\t");
    if (isDefault === "1") methods.default = name;
    else methods.other = methods.other || name;
  }
  postMessage({ type: "ready", rows: module.UTF8ToString(module._holvane_rows()) });
});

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

// A parameter file's text, or its bytes as a file holds them.
function readConfig(config) {
  const bytes = typeof config === "string" ? new TextEncoder().encode(config) : config;
  const at = bytesIn(bytes);
  const text = program.UTF8ToString(program._holvane_read_config(at, bytes.length));
  program._free(at);
  return text;
}

function correct({ id, config, spectra, exact }) {
  printed = [];
  current = id;
  program._holvane_forget();
  // A spectrum named like the parameter file is still a spectrum: the form
  // alone is the run's parameter file.
  spectra = spectra.map((s) => (s.name === "holvaneconfig.txt" ? { ...s, name: "./" + s.name } : s));
  for (const { name, bytes } of spectra) {
    const nameAt = cString(name);
    const bytesAt = bytesIn(bytes);
    program._holvane_put(nameAt, bytesAt, bytes.length);
    program._free(nameAt);
    program._free(bytesAt);
  }
  const configBytes = new TextEncoder().encode(config);
  const configAt = bytesIn(configBytes);
  const namesAt = cString(spectra.map((s) => s.name).join("\n"));
  const methodAt = cString(exact ? methods.other : methods.default);
  const started = performance.now();
  const status = program._holvane_run(configAt, configBytes.length, namesAt, methodAt);
  const runMs = performance.now() - started;
  const files = [];
  for (const { name } of spectra) {
    const nameAt = cString(name);
    const correctedAt = program._holvane_corrected_name(nameAt);
    const correctedName = program.UTF8ToString(correctedAt);
    const fileAt = program._holvane_file(correctedAt);
    if (fileAt) files.push({ name: correctedName.replace(/^\.\//, ""), bytes: program.HEAPU8.slice(fileAt, fileAt + program._holvane_file_size(correctedAt)) });
    program._free(nameAt);
  }
  const first = files[0] || null;
  const correctedName = first ? first.name : null;
  const corrected = first ? first.bytes : null;
  const count = program._holvane_shown_count();
  const result = {
    type: "done", id, exact, status, printed, correctedName, corrected, files, runMs,
    wavelength: doubles(program._holvane_shown_wavelengths(), count),
    measured: doubles(program._holvane_shown_measured(), count),
    response: doubles(program._holvane_shown_responses(), count),
    correctedValues: doubles(program._holvane_shown_corrected(), count),
    figure: program.UTF8ToString(program._holvane_shown_figure()),
    notes: program.UTF8ToString(program._holvane_shown_notes()).split("\n").filter(Boolean)
      .map((line) => ({ kind: line.slice(0, line.indexOf("\t")), text: line.slice(line.indexOf("\t") + 1) })),
  };
  for (const at of [configAt, namesAt, methodAt]) program._free(at);
  return result;
}

onmessage = async (event) => {
  await loading;
  const request = event.data;
  if (request.type === "read config") {
    postMessage({ type: "config", id: request.id, text: readConfig(request.config) });
    return;
  }
  let result;
  try {
    result = correct(request);
  } catch (error) {
    // The program cannot go on in this worker (out of memory, say).
    postMessage({ type: "failed", id: request.id, cause: String(error && error.message || error) });
    return;
  }
  const transfer = [result.wavelength.buffer, result.measured.buffer, result.response.buffer,
    result.correctedValues.buffer];
  for (const file of result.files) transfer.push(file.bytes.buffer);
  postMessage(result, transfer);
};
