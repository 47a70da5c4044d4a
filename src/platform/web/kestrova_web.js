// Browser sides of the platform layer, linked into the page with --js-library.
mergeInto(LibraryManager.library, {
  // Links open in a new tab, with no handle back to the game's page. (Its dependencies are the helpers SDL's
  // audio and timers call from their JavaScript, which the linker cannot see.)
  kes_open_tab__deps: ['$autoResumeAudioContext', '$dynCall'],
  kes_open_tab: function(url) {
    // With noopener the browser returns null even when the tab opened; only a thrown error is a refusal.
    try {
      window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // Percent-encoding of one path segment: every byte but the unreserved ones (letters, digits, -._~).
  kes_url_escape: function(text) {
    var s = encodeURIComponent(UTF8ToString(text)).replace(/[!'()*]/g, function(c) {
      return '%' + c.charCodeAt(0).toString(16).toUpperCase();
    });
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  },
  kes_url_escape__deps: ['malloc'],

  // WebGL 2 reads a length of 0 as "to the end of the source", which for the heap overflows the buffer; an
  // empty upload (SDL's renderer makes them) is nothing to do.
  glBufferSubData__deps: ['$GL'],
  glBufferSubData: function(target, offset, size, data) {
    if (!size) return;
    if (GL.currentContext.version >= 2) {
      GLctx.bufferSubData(target, offset, HEAPU8, data, size);
      return;
    }
    GLctx.bufferSubData(target, offset, HEAPU8.subarray(data, data + size));
  },
  emscripten_glBufferSubData: 'glBufferSubData',

  // An fsync in the save folder (the preferences store commits with one) writes the folder through to
  // IndexedDB, so a save survives the page closing.
  fd_sync__deps: ['$FS'],
  fd_sync: function(fd) {
    try {
      var stream = FS.getStream(fd);
      if (stream && stream.path && Module['kesPersist']) Module['kesPersist'](stream.path);
    } catch (e) {}
    return 0;
  },
  __syscall_fdatasync__deps: ['$FS'],
  __syscall_fdatasync: function(fd) {
    try {
      var stream = FS.getStream(fd);
      if (stream && stream.path && Module['kesPersist']) Module['kesPersist'](stream.path);
    } catch (e) {}
    return 0;
  },
});
