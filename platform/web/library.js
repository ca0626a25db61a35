// How a program meets its platform in a browser, and in web/run.js, which runs the programs exactly
// as the page does. Linked into every web build in place of emscripten's own file system: a
// program needs only its three standard streams and the pause.
//
// Whoever starts a run (web/program.js) hands the module three byte functions: stdin(wait)
// returns the next input byte, null at the end of the input, or, when wait is false, undefined if
// no byte is there yet; stdout(byte) and stderr(byte) take every byte the program writes, in
// order. onTestPattern(values, read) hears what the program read. readFile(name) gives hopfield a
// file's bytes (a Uint8Array), or null where there is no such file.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    var put = fd === 1 ? Module['stdout'] : fd === 2 ? Module['stderr'] : null;
    if (!put) return 8;  // EBADF
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var start = HEAPU32[(iov + 8 * i) >> 2], length = HEAPU32[(iov + 8 * i + 4) >> 2];
      for (var j = 0; j < length; j++) put(HEAPU8[start + j]);
      written += length;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },

  // As a read() of a terminal or a pipe: waits for the first byte, then takes what is there
  // without waiting, at most a buffer full; 0 bytes is the end of the input.
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (fd !== 0) return 8;  // EBADF
    var got = 0;
    if (iovcnt > 0) {
      var start = HEAPU32[iov >> 2], length = HEAPU32[(iov + 4) >> 2];
      for (var byte; got < length; got++) {
        byte = Module['stdin'](got === 0);
        if (byte === null || byte === undefined) break;
        HEAPU8[start + got] = byte;
      }
    }
    HEAPU32[pnum >> 2] = got;
    return 0;
  },

  // The run's last step hands "PAUSE" to the command interpreter. A page has none and nothing to
  // wait for: the pause is the end of the run, as it is when input comes from a pipe.
  system: function (command) {
    return 0;
  },

  // See terminal.cpp.
  WebFileSize: function (name) {
    var bytes = Module['readFile'] ? Module['readFile'](UTF8ToString(name)) : null;
    Module['fileFound'] = bytes;
    return bytes === null || bytes === undefined ? -1 : bytes.length;
  },
  WebFileRead: function (destination) {
    HEAPU8.set(Module['fileFound'], destination);
  },

  // See report_test_pattern.cpp.
  WebReportTestPattern: function (values, count, read) {
    if (Module['onTestPattern']) {
      Module['onTestPattern'](Array.from(HEAP32.subarray(values >> 2, (values >> 2) + count)), read);
    }
  },
});
