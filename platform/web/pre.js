// Put at the start of every web build of a program (emcc --pre-js). Every run is a fresh instance
// of the program, made synchronously from a module compiled once for all runs: a run is then one
// plain function call, with no waiting, and nothing of one run (the state of its standard input,
// its memory) is left for the next. Whoever starts the run passes the cache as Module.wasmCache.
// wasmBinaryFile (the WebAssembly, as a data: URI with -sSINGLE_FILE) and tryParseAsDataURI are
// the names that Debian's emscripten (3.1) gives them in the code around this; the end-to-end
// cases through web/run.js fail at once if they change.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  var cache = Module['wasmCache'];
  if (!cache.module) cache.module = new WebAssembly.Module(tryParseAsDataURI(wasmBinaryFile));
  receiveInstance(new WebAssembly.Instance(cache.module, imports));
  return {};
};
